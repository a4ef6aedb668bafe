#include "core/searchable_rows.h"

#include <cstring>
#include <numeric>
#include <string_view>
#include <utility>

#include "core/in_slices.h"

namespace korvane::core {

namespace {

std::u16string_view unitsOf(QStringView text) { return {text.utf16(), size_t(text.size())}; }

bool isAscii(QStringView text) {
    char16_t any = 0;
    for (const char16_t c : unitsOf(text)) any |= c;
    return any < 0x80;
}

// Below this many rows a scan takes well under a frame on one thread.
constexpr qsizetype kParallelScan = 1 << 16;

// The positions among `count` (as `positionAt(k)` gives the k-th of them)
// whose rows `keeps`, in order, scanned in slices side by side when many.
// Every slice writes into one list made here, from where its own items
// start; the slices' results are then moved together. One list of the
// largest size, from this thread's heap, and no second one to join them in.
template <typename PositionAt, typename Keeps>
QList<qsizetype> keptOf(qsizetype count, PositionAt positionAt, Keeps keeps) {
    QList<qsizetype> kept(count);
    qsizetype* into = kept.data();
    const auto written =
        inSlices(count, kParallelScan, [&](qsizetype, qsizetype from, qsizetype to) {
            qsizetype* out = into + from;
            for (qsizetype k = from; k < to; ++k)
                if (const qsizetype i = positionAt(k); keeps(i)) *out++ = i;
            return std::pair{from, qsizetype(out - (into + from))};
        });
    qsizetype size = 0;
    for (const auto& [from, length] : written) {
        if (from != size)
            std::memmove(into + size, into + from, size_t(length) * sizeof(qsizetype));
        size += length;
    }
    kept.resize(size);
    return kept;
}

}  // namespace

void appendSearchText(QString& out, const Row& row) {
    qsizetype length = 0;
    for (const auto& text : row) {
        if (!isAscii(text)) {
            out.append(searchTextOf(row));
            return;
        }
        length += text.size();
    }
    const qsizetype start = out.size();
    out.resize(start + length);
    char16_t* to = reinterpret_cast<char16_t*>(out.data()) + start;
    for (const auto& text : row)
        for (const char16_t c : unitsOf(text))
            *to++ = char16_t(c - u'A') < 26 ? char16_t(c + (u'a' - u'A')) : c;
}

bool appendAsciiSearchText(QByteArray& out, const Row& row) {
    qsizetype length = 0;
    for (const auto& text : row) {
        if (!isAscii(text)) return false;
        length += text.size();
    }
    const qsizetype start = out.size();
    out.resize(start + length);
    char* to = out.data() + start;
    for (const auto& text : row)
        for (const char16_t c : unitsOf(text))
            *to++ = char(char16_t(c - u'A') < 26 ? c + (u'a' - u'A') : c);
    return true;
}

SearchableRows::SearchableRows(QList<Row> rows) : m_rows(std::move(rows)) {
    m_spans.reserve(m_rows.size());
    qsizetype length = 0;
    for (const auto& row : m_rows)
        for (const auto& text : row) length += text.size();
    // Room for the texts of rows that change later, so that the first of
    // them does not copy the whole block.
    m_ascii.reserve(length + length / 16 + 4096);
    for (const auto& row : m_rows) m_spans.append(append(row));
}

SearchableRows::Span SearchableRows::append(const Row& row) {
    const qsizetype narrowStart = m_ascii.size();
    if (appendAsciiSearchText(m_ascii, row))
        return {narrowStart, qint32(m_ascii.size() - narrowStart), true};
    const qsizetype start = m_texts.size();
    appendSearchText(m_texts, row);
    return {start, qint32(m_texts.size() - start), false};
}

void SearchableRows::insert(qsizetype at, Row row) {
    m_spans.insert(at, append(row));
    m_rows.insert(at, std::move(row));
}

void SearchableRows::replace(qsizetype at, Row row) {
    m_unused += m_spans.at(at).length;
    m_spans[at] = append(row);
    m_rows[at] = std::move(row);
    compactIfWasteful();
}

void SearchableRows::remove(qsizetype at) {
    m_unused += m_spans.at(at).length;
    m_spans.remove(at);
    m_rows.remove(at);
    compactIfWasteful();
}

void SearchableRows::compactIfWasteful() {
    // Rare (after about as many changed characters as the rows hold), and a
    // copy of the texts in use, not a lower-casing of them.
    if (m_unused < 4096 || m_unused < (m_ascii.size() + m_texts.size()) / 2) return;
    QByteArray keptAscii;
    QString kept;
    keptAscii.reserve(m_ascii.size() - m_unused);
    for (auto& span : m_spans) {
        if (span.ascii) {
            const qsizetype start = keptAscii.size();
            keptAscii.append(QByteArrayView(m_ascii).sliced(span.start, span.length));
            span.start = start;
        } else {
            const qsizetype start = kept.size();
            kept.append(QStringView(m_texts).sliced(span.start, span.length));
            span.start = start;
        }
    }
    m_ascii = std::move(keptAscii);
    m_texts = std::move(kept);
    m_unused = 0;
}

SearchableRows::Needle::Needle(const QString& lowered) : wide(lowered) {
    ascii = isAscii(lowered);
    if (ascii) narrow = lowered.toLatin1();
}

bool SearchableRows::holds(qsizetype i, const Needle& needle) const {
    const Span& span = m_spans.at(i);
    if (span.ascii) {
        // Lower-cased ASCII holds nothing else: a needle of any other
        // character is not in it.
        if (!needle.ascii) return false;
        const std::string_view text(m_ascii.constData() + span.start, size_t(span.length));
        return text.find(std::string_view(needle.narrow.constData(),
                                          size_t(needle.narrow.size()))) != std::string_view::npos;
    }
    return QStringView(m_texts).sliced(span.start, span.length).contains(needle.wide);
}

void SearchableRows::narrow(QList<qsizetype>& kept, const QString& searchText) const {
    if (searchText.isEmpty()) return;
    const Needle needle(searchText.toLower());
    if (kept.size() < kParallelScan) {
        kept.removeIf([&](qsizetype i) { return !holds(i, needle); });
        return;
    }
    kept = keptOf(
        kept.size(), [&kept](qsizetype k) { return kept.at(k); },
        [&](qsizetype i) { return holds(i, needle); });
}

QList<qsizetype> SearchableRows::matching(const QString& searchText,
                                          const QList<qsizetype>* within) const {
    QList<qsizetype> kept;
    if (searchText.isEmpty()) {
        if (within) return *within;
        kept.resize(m_rows.size());
        std::iota(kept.begin(), kept.end(), qsizetype(0));
        return kept;
    }
    const Needle needle(searchText.toLower());
    const auto keeps = [&](qsizetype i) { return holds(i, needle); };
    if (within)
        return keptOf(
            within->size(), [within](qsizetype k) { return within->at(k); }, keeps);
    return keptOf(
        m_rows.size(), [](qsizetype k) { return k; }, keeps);
}

}  // namespace korvane::core
