#include "lists/listed_rows.h"

#include "core/guarded_then.h"
#include "lists/document_row.h"

namespace korvane::lists {

using store::Documents;
using store::StoreResult;

ListedRows::ListedRows(core::Row header, QStringList keys, QObject* parent)
    : QObject(parent), m_header(std::move(header)), m_keys(std::move(keys)) {}

void ListedRows::read(QFuture<StoreResult<Documents>> documents) {
    const auto ticket = m_reads.begin();
    // The screen may be left while the read runs: the guard drops the result then.
    core::thenGuarded(
        std::move(documents), this, [this, ticket](const StoreResult<Documents>& result) {
            const bool applied =
                result ? m_reads.succeed(ticket, documentRows(m_header, *result, m_keys))
                       : m_reads.fail(ticket);
            if (applied) emit rowsChanged();
        });
}

void ListedRows::setSearchText(const QString& text) {
    m_searchText = text;
    emit rowsChanged();
}

QList<core::Row> ListedRows::visibleRows() const {
    if (!m_reads.hasRows()) return {};
    return core::filterRows(*m_reads.rows(), m_searchText);
}

}  // namespace korvane::lists
