#include "core/csv.h"

#include <QSaveFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <array>
#include <span>
#include <type_traits>
#include <vector>

namespace korvane::core {

namespace {

// A cell's unit at `i`: UTF-16 for text, a byte for UTF-8, so that one rule
// reads both; it is only asked of bytes that are ASCII.
char16_t unitAt(QStringView cell, qsizetype i) { return cell[i].unicode(); }
char16_t unitAt(QByteArrayView cell, qsizetype i) { return char16_t(uchar(cell[i])); }

// An optional sign and digits, with an optional decimal part: a number, which
// a spreadsheet reads as one and never as a formula.
template <typename View>
bool isPlainNumber(View cell) {
    qsizetype i = 0;
    if (i < cell.size() && (unitAt(cell, i) == u'-' || unitAt(cell, i) == u'+')) ++i;
    const auto digits = [&cell, &i] {
        const qsizetype start = i;
        while (i < cell.size() && unitAt(cell, i) >= u'0' && unitAt(cell, i) <= u'9') ++i;
        return i > start;
    };
    if (!digits()) return false;
    if (i < cell.size() && unitAt(cell, i) == u'.') {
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
template <typename View>
bool startsLikeFormula(View cell) {
    if (cell.isEmpty()) return false;
    const char16_t first = unitAt(cell, 0);
    // Most cells start with none of these: no further look.
    if (first != u'\t' && first != u'\r' && first != u' ' && !isFormulaSign(first)) return false;
    if (isPlainNumber(cell)) return false;
    if (first == u'\t' || first == u'\r') return true;
    qsizetype i = 0;
    while (i < cell.size() && unitAt(cell, i) == u' ') ++i;
    return i < cell.size() && isFormulaSign(unitAt(cell, i));
}

// The most bytes a cell of `length` UTF-16 units takes: a quote doubled, or
// three bytes for a unit of the basic plane, plus the quotes and the '. As
// UTF-8 of `length` bytes decodes to at most `length` units, it bounds such a
// cell too.
constexpr qsizetype cellBound(qsizetype length) { return 3 * length + 3; }

// Writes a cell at `out`, which has room for cellBound(): UTF-16 with no
// surrogate as UTF-8, or ASCII bytes as they are; quoted (quotes doubled)
// when it holds a comma, a quote or a line break, and led by ' when it looks
// like a formula.
template <typename View>
char* writeBasicCell(char* out, View cell, bool quoted, bool formula) {
    if (quoted) *out++ = '"';
    if (formula) *out++ = '\'';
    if constexpr (std::is_same_v<View, QByteArrayView>) {
        if (!quoted) {
            out = std::copy(cell.begin(), cell.end(), out);
        } else {
            for (const char c : cell) {
                if (c == '"') *out++ = '"';
                *out++ = c;
            }
        }
    } else {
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
    }
    if (quoted) *out++ = '"';
    return out;
}

// Whether a cell must be quoted, and whether writeBasicCell() can write it:
// no surrogate in UTF-16, nothing but ASCII in UTF-8.
struct CellScan {
    bool quoted = false;
    bool basic = true;
};

template <typename View>
CellScan scanCell(View cell) {
    CellScan scan;
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const char16_t c = unitAt(cell, i);
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r')
            scan.quoted = true;
        else if (std::is_same_v<View, QByteArrayView> ? c >= 0x80 : c >= 0xD800 && c <= 0xDFFF)
            scan.basic = false;
    }
    return scan;
}

// Writes a cell at `end`, which has room in `out` for cellBound() of it; a
// cell beyond the basic writer grows `out` by what it takes, so that the room
// for the cells after it stays.
char* writeCell(QByteArray& out, char* end, QStringView cell) {
    const CellScan scan = scanCell(cell);
    const bool formula = startsLikeFormula(cell);
    if (scan.basic) return writeBasicCell(end, cell, scan.quoted, formula);
    // Beyond the basic plane (or a lone half of a pair): the cell as text
    // first, then Qt's encoding of it, as rare as it is.
    QString text;
    text.reserve(cell.size() * 2 + 3);
    if (scan.quoted) text += u'"';
    if (formula) text += u'\'';
    for (const QChar c : cell) {
        if (scan.quoted && c == u'"') text += u'"';
        text += c;
    }
    if (scan.quoted) text += u'"';
    const QByteArray bytes = text.toUtf8();
    const qsizetype written = end - out.data();
    out.resize(written + bytes.size() + (out.size() - written));
    end = out.data() + written;
    return std::copy(bytes.cbegin(), bytes.cend(), end);
}

// UTF-8 beyond ASCII goes as its text does, invalid bytes and all.
char* writeCell(QByteArray& out, char* end, QByteArrayView cell) {
    const CellScan scan = scanCell(cell);
    if (!scan.basic) return writeCell(out, end, QString::fromUtf8(cell));
    return writeBasicCell(end, cell, scan.quoted, startsLikeFormula(cell));
}

// Appends one record of `cells`, CRLF after it, to `out`.
template <typename Cells>
void appendCells(QByteArray& out, const Cells& cells) {
    qsizetype bound = 2;
    for (const auto& cell : cells) bound += cellBound(cell.size()) + 1;
    const qsizetype at = out.size();
    out.resize(at + bound);
    char* end = out.data() + at;
    bool first = true;
    for (const auto& cell : cells) {
        if (!first) *end++ = ',';
        first = false;
        end = writeCell(out, end, cell);
    }
    *end++ = '\r';
    *end++ = '\n';
    out.resize(end - out.data());
}

void appendRecord(QByteArray& out, const Row& row) { appendCells(out, row); }

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

}  // namespace

void appendCsvRecord(QByteArray& out, const QByteArrayView* cells, qsizetype count) {
    appendCells(out, std::span(cells, std::size_t(count)));
}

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
    return saveCsvWhole(
        path, count, [&rowAt](QByteArray& out, qsizetype i) { appendRecord(out, rowAt(i)); },
        written);
}

std::expected<void, QString> saveCsvWhole(
    const QString& path, qsizetype count,
    const std::function<void(QByteArray& out, qsizetype i)>& appendRow,
    const std::function<bool(qsizetype)>& written) {
    // Encoding takes several times as long as writing, so slices of rows,
    // each about half a megabyte, are encoded side by side, then written in
    // order.
    constexpr qsizetype kSliceRows = 4096;
    const qsizetype lanes = std::clamp(QThread::idealThreadCount(), 1, 8);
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
    const auto encode = [&appendRow, &from, count](std::vector<Slice>& batch) {
        for (auto& slice : batch) {
            slice.from = from;
            slice.to = std::min(count, from + kSliceRows);
            from = slice.to;
        }
        return QtConcurrent::map(batch, [&appendRow](Slice& slice) {
            slice.bytes.resize(0);
            for (qsizetype i = slice.from; i < slice.to; ++i) appendRow(slice.bytes, i);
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

}  // namespace korvane::core
