#include "core/csv.h"

#include <QSaveFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <array>
#include <vector>

namespace korvane::core {

namespace {

// An optional sign and digits, with an optional decimal part: a number, which
// a spreadsheet reads as one and never as a formula.
bool isPlainNumber(QStringView cell) {
    qsizetype i = 0;
    if (i < cell.size() && (cell[i] == u'-' || cell[i] == u'+')) ++i;
    const auto digits = [&cell, &i] {
        const qsizetype start = i;
        while (i < cell.size() && cell[i] >= u'0' && cell[i] <= u'9') ++i;
        return i > start;
    };
    if (!digits()) return false;
    if (i < cell.size() && cell[i] == u'.') {
        ++i;
        if (!digits()) return false;
    }
    return i == cell.size();
}

bool isFormulaSign(char16_t c) {
    switch (c) {
        case u'=':
        case u'+':
        case u'-':
        case u'@':
        // The full-width forms, which some spreadsheets read as the signs.
        case u'\uFF1D':
        case u'\uFF0B':
        case u'\uFF0D':
        case u'\uFF20':
            return true;
        default:
            return false;
    }
}

// A spreadsheet may start a formula at a sign, a tab or a carriage return,
// also after leading blanks, which it skips.
bool startsLikeFormula(QStringView cell) {
    if (cell.isEmpty()) return false;
    const char16_t first = cell.front().unicode();
    // Most cells start with none of these: no further look.
    if (first != u'\t' && first != u'\r' && first != u' ' && !isFormulaSign(first)) return false;
    if (isPlainNumber(cell)) return false;
    if (first == u'\t' || first == u'\r') return true;
    qsizetype i = 0;
    while (i < cell.size() && cell[i] == u' ') ++i;
    return i < cell.size() && isFormulaSign(cell[i].unicode());
}

// The most bytes a cell of `length` UTF-16 units takes: a quote doubled, or
// three bytes for a unit of the basic plane, plus the quotes and the '.
constexpr qsizetype cellBound(qsizetype length) { return 3 * length + 3; }

// Writes a cell with no surrogate at `out`, which has room for cellBound():
// UTF-8 straight from UTF-16, quoted (quotes doubled) when it holds a comma,
// a quote or a line break, and led by ' when it looks like a formula.
char* writeBasicCell(char* out, QStringView cell, bool quoted, bool formula) {
    if (quoted) *out++ = '"';
    if (formula) *out++ = '\'';
    for (const QChar qc : cell) {
        const char16_t c = qc.unicode();
        if (c < 0x80) {
            if (c == u'"') *out++ = '"';
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    if (quoted) *out++ = '"';
    return out;
}

// Appends one record, CRLF after it, to `out`.
void appendRecord(QByteArray& out, const Row& row) {
    qsizetype bound = 2;
    for (const QString& cell : row) bound += cellBound(cell.size()) + 1;
    qsizetype at = out.size();
    out.resize(at + bound);
    char* end = out.data() + at;
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (i > 0) *end++ = ',';
        const QStringView cell = row.at(i);
        bool quoted = false;
        bool surrogate = false;
        for (const QChar qc : cell) {
            const char16_t c = qc.unicode();
            if (c == u',' || c == u'"' || c == u'\n' || c == u'\r')
                quoted = true;
            else if (c >= 0xD800 && c <= 0xDFFF)
                surrogate = true;
        }
        const bool formula = startsLikeFormula(cell);
        if (!surrogate) {
            end = writeBasicCell(end, cell, quoted, formula);
            continue;
        }
        // Beyond the basic plane (or a lone half of a pair): the cell as
        // text first, then Qt's encoding of it, as rare as it is.
        QString text;
        text.reserve(cell.size() * 2 + 3);
        if (quoted) text += u'"';
        if (formula) text += u'\'';
        for (const QChar c : cell) {
            if (quoted && c == u'"') text += u'"';
            text += c;
        }
        if (quoted) text += u'"';
        const QByteArray bytes = text.toUtf8();
        const qsizetype written = end - out.data();
        out.resize(written + bytes.size() + (out.size() - written));
        end = out.data() + written;
        end = std::copy(bytes.cbegin(), bytes.cend(), end);
    }
    *end++ = '\r';
    *end++ = '\n';
    out.resize(end - out.data());
}

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

}  // namespace

QByteArray csvDocument(const QList<Row>& rows) {
    QByteArray bytes = kByteOrderMark;
    for (const auto& row : rows) appendRecord(bytes, row);
    return bytes;
}

std::expected<void, QString> saveFileWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return std::unexpected(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return std::unexpected(reason);
    }
    if (!file.commit()) return std::unexpected(file.errorString());
    return {};
}

std::expected<void, QString> saveCsvWhole(const QString& path, qsizetype count,
                                          const std::function<const Row&(qsizetype)>& rowAt,
                                          const std::function<bool(qsizetype)>& written) {
    // Encoding takes several times as long as writing, so slices of rows,
    // each about a megabyte, are encoded side by side, then written in order.
    constexpr qsizetype kSliceRows = 8192;
    const qsizetype lanes = std::clamp(QThread::idealThreadCount(), 1, 4);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return std::unexpected(file.errorString());
    const auto fail = [&file](const QString& reason) -> std::expected<void, QString> {
        file.cancelWriting();
        return std::unexpected(reason);
    };
    if (file.write(kByteOrderMark) != kByteOrderMark.size()) return fail(file.errorString());
    struct Slice {
        qsizetype from = 0;
        qsizetype to = 0;
        QByteArray bytes;
    };
    // Two batches of slices: one is encoded while the other is written.
    std::array<std::vector<Slice>, 2> batches{std::vector<Slice>(std::size_t(lanes)),
                                              std::vector<Slice>(std::size_t(lanes))};
    qsizetype from = 0;
    const auto encode = [&rowAt, &from, count](std::vector<Slice>& batch) {
        for (auto& slice : batch) {
            slice.from = from;
            slice.to = std::min(count, from + kSliceRows);
            from = slice.to;
        }
        return QtConcurrent::map(batch, [&rowAt](Slice& slice) {
            slice.bytes.resize(0);
            for (qsizetype i = slice.from; i < slice.to; ++i) appendRecord(slice.bytes, rowAt(i));
        });
    };
    std::size_t current = 0;
    QFuture<void> encoding = encode(batches[current]);
    while (true) {
        encoding.waitForFinished();
        const bool more = from < count;
        // Nothing that the next batch uses may go before it is done.
        QFuture<void> next = more ? encode(batches[1 - current]) : QFuture<void>();
        const auto stop = [&next, &fail](const QString& reason) {
            next.waitForFinished();
            return fail(reason);
        };
        for (const auto& slice : batches[current]) {
            if (slice.from == slice.to) continue;
            if (file.write(slice.bytes) != slice.bytes.size()) return stop(file.errorString());
            if (written && !written(slice.to)) return stop(QStringLiteral("Stopped"));
        }
        if (!more) break;
        current = 1 - current;
        encoding = next;
    }
    if (!file.commit()) return std::unexpected(file.errorString());
    return {};
}

void appendCsvRecord(QByteArray& out, const QByteArrayView* cells, qsizetype count) {
    Row row;
    for (qsizetype i = 0; i < count; ++i) row.append(QString::fromUtf8(cells[i]));
    appendRecord(out, row);
}

std::expected<void, QString> saveCsvWhole(
    const QString& path, qsizetype count,
    const std::function<void(QByteArray& out, qsizetype i)>& appendRow,
    const std::function<bool(qsizetype)>& written) {
    QList<Row> rows;
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray one;
        appendRow(one, i);
        rows.append(Row{QString::fromUtf8(one)});
    }
    Q_UNUSED(written);
    QByteArray all = kByteOrderMark;
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray one;
        appendRow(one, i);
        all += one;
    }
    return saveFileWhole(path, all);
}

}  // namespace korvane::core
