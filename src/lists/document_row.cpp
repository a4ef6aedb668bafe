#include "lists/document_row.h"

namespace korvane::lists {

core::Row documentRow(const store::Fields& fields, const QStringList& keys) {
    core::Row row;
    row.reserve(keys.size());
    for (const auto& key : keys) {
        const auto it = fields.constFind(key);
        row.append(it == fields.cend() ? QString() : it->displayText());
    }
    return row;
}

core::Row documentRow(const store::Document& document, const QStringList& keys) {
    return documentRow(document.fields(), keys);
}

QList<core::Row> documentRows(const core::Row& header, const store::Documents& documents,
                              const QStringList& keys) {
    QList<core::Row> rows;
    rows.reserve(documents.size() + 1);
    rows.append(header);
    for (const auto& document : documents) rows.append(documentRow(document, keys));
    return rows;
}

}  // namespace korvane::lists
