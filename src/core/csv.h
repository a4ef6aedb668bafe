#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <expected>
#include <functional>

#include "core/search_filter.h"

namespace korvane::core {

// The rows as one CSV document for spreadsheet programs: UTF-8 with a
// byte-order mark, CRLF after every record, a cell quoted (quotes doubled)
// when it holds a comma, a quote or a line break. A cell starting with =, +,
// -, @, tab or carriage return gets a leading ' so that it is never run as a
// formula.
QByteArray csvDocument(const QList<Row>& rows);

// Appends one record of `count` UTF-8 cells, CRLF after it, to `out`: the
// bytes csvDocument() gives for the row of their texts (QString::fromUtf8),
// without the byte-order mark. ASCII cells go from their bytes as they are.
void appendCsvRecord(QByteArray& out, const QByteArrayView* cells, qsizetype count);

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path` once complete, so a failure never leaves part of a file there.
// On failure, the reason.
std::expected<void, QString> saveFileWhole(const QString& path, const QByteArray& bytes);

// csvDocument() of `count` rows, rowAt(0) first, written as saveFileWhole()
// does, whole or not at all, but a chunk at a time so that the document is
// never held whole. After each chunk, `written` (when given) hears how many
// rows are in the file so far, the last time `count`; false from it stops
// the write, which then leaves no file. On failure, the reason.
std::expected<void, QString> saveCsvWhole(const QString& path, qsizetype count,
                                          const std::function<const Row&(qsizetype)>& rowAt,
                                          const std::function<bool(qsizetype)>& written = {});
// The same for records that appendRow(out, i) appends to `out` (through
// appendCsvRecord(), say), the byte-order mark before them. It is called on
// several threads at once, each time for another `i`.
std::expected<void, QString> saveCsvWhole(
    const QString& path, qsizetype count,
    const std::function<void(QByteArray& out, qsizetype i)>& appendRow,
    const std::function<bool(qsizetype)>& written = {});

}  // namespace korvane::core
