#include "lists/listed_rows.h"

#include <algorithm>

#include "core/guarded_then.h"
#include "core/release_on_worker.h"
#include "lists/document_row.h"

namespace korvane::lists {

using store::Documents;
using store::StoreResult;
using Ticket = core::LatestRead::Ticket;

// What a landed read gives the UI thread: its rows, its failure, or nothing
// (the read was outdated or cancelled before it was worth building).
struct ListedRows::Outcome {
    std::shared_ptr<const core::SearchableRows> rows;
    std::optional<store::StoreError> error;
};

ListedRows::ListedRows(core::Row header, QStringList keys, QObject* parent)
    : QObject(parent),
      m_header(std::move(header)),
      m_keys(std::move(keys)),
      m_newest(std::make_shared<std::atomic<Ticket>>(0)) {}

ListedRows::~ListedRows() {
    m_newest->store(0);
    if (m_reading && !m_inFlight.isFinished()) m_inFlight.cancel();
    core::releaseOnWorker(std::move(m_inFlight));
    core::releaseOnWorker(std::move(m_shown));
}

void ListedRows::read(Reader reader) {
    m_ticket = m_reads.begin();
    m_newest->store(m_ticket);
    m_waiting = std::move(reader);
    if (!m_reading) {
        start();
        return;
    }
    // The read in flight can no longer win: spare the store its work.
    if (!m_inFlight.isFinished()) m_inFlight.cancel();
}

void ListedRows::start() {
    const Ticket ticket = m_ticket;
    m_reading = true;
    m_inFlight = std::exchange(m_waiting, {})();
    auto built = m_inFlight.then(
        QtFuture::Launch::Async,
        [newest = m_newest, ticket, header = m_header, keys = m_keys, descending = m_descending,
         adjust = m_adjust](const StoreResult<Documents>& documents) {
            if (newest->load() != ticket) return Outcome{};
            if (!documents) return Outcome{nullptr, documents.error()};
            auto built = documentRows(header, *documents, keys);
            if (adjust)
                for (qsizetype i = 1; i < built.size(); ++i) adjust(built[i]);
            if (descending && built.size() > 2) std::reverse(built.begin() + 1, built.end());
            auto rows = std::make_shared<const core::SearchableRows>(std::move(built));
            // Outdated while building: freed here rather than on the UI
            // thread.
            if (newest->load() != ticket) return Outcome{};
            return Outcome{std::move(rows), std::nullopt};
        });
    // The screen may be left while the read runs: the guard drops the result then.
    core::thenGuarded(std::move(built), this,
                      [this, ticket](const Outcome& outcome) { land(ticket, outcome); })
        // A cancelled read lands too, so that the waiting one starts. Not
        // onCanceled(context): that asserts once the application is gone.
        .onCanceled([guard = QPointer<ListedRows>(this), ticket] {
            if (auto* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app,
                    [guard, ticket] {
                        if (guard) guard->land(ticket, Outcome{});
                    },
                    Qt::QueuedConnection);
        });
}

void ListedRows::land(Ticket ticket, const Outcome& outcome) {
    m_reading = false;
    core::releaseOnWorker(std::exchange(m_inFlight, {}));
    if (m_waiting) start();
    if (!m_reads.isNewest(ticket)) return;
    if (!outcome.rows) {
        if (!outcome.error) return;  // cancelled: a newer read follows
        if (m_reads.fail(ticket)) {
            m_failure = outcome.error;
            m_kept.clear();
            emit rowsChanged();
            core::releaseOnWorker(std::exchange(m_shown, {}));
        }
        return;
    }
    auto previous = std::exchange(m_shown, outcome.rows);
    m_reads.succeed(ticket, m_shown->rows());
    m_failure.reset();
    m_kept = m_shown->matching(m_searchText);
    // The table lets go of the previous rows while showing these; the last
    // reference is dropped on a worker.
    emit rowsChanged();
    core::releaseOnWorker(std::move(previous));
}

void ListedRows::setSearchText(const QString& text) {
    if (m_shown) {
        // A longer text keeps a subset of what the shorter one kept.
        const bool narrows = text.startsWith(m_searchText);
        m_kept = m_shown->matching(text, narrows ? &m_kept : nullptr);
    }
    m_searchText = text;
    emit rowsChanged();
}

QList<core::Row> ListedRows::visibleRows() const {
    if (!m_reads.hasRows() || !m_shown) return {};
    const auto& rows = m_shown->rows();
    // Kept positions are distinct: as many as there are rows means all of
    // them, which share the read's list instead of copying 100,000 rows.
    if (m_kept.size() == rows.size()) return rows;
    QList<core::Row> visible;
    visible.reserve(m_kept.size());
    for (const qsizetype i : m_kept) visible.append(rows.at(i));
    return visible;
}

}  // namespace korvane::lists
