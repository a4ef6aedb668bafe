#include "lists/document_row.h"

#include "store/display_row.h"

namespace korvane::lists {

core::Row documentRow(const store::Fields& fields, const QStringList& keys) {
    return store::displayRow(fields, keys, nullptr);
}

core::Row documentRow(const store::Document& document, const QStringList& keys) {
    return documentRow(document.fields(), keys);
}

namespace {

const store::Fields& fieldsOf(const store::Document& document) { return document.fields(); }
const store::Fields& fieldsOf(const store::DocumentData& document) { return document.fields; }

template <typename List>
QList<core::Row> rowsOf(const core::Row& header, const List& documents, const QStringList& keys) {
    QList<core::Row> rows;
    rows.reserve(documents.size() + 1);
    rows.append(header);
    store::DisplayTexts texts;
    for (const auto& document : documents)
        rows.append(store::displayRow(fieldsOf(document), keys, &texts));
    return rows;
}

}  // namespace

QList<core::Row> documentRows(const core::Row& header, const store::Documents& documents,
                              const QStringList& keys) {
    return rowsOf(header, documents, keys);
}

QList<core::Row> documentRows(const core::Row& header, const QList<store::DocumentData>& documents,
                              const QStringList& keys) {
    return rowsOf(header, documents, keys);
}

}  // namespace korvane::lists
