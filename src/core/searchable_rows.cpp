#include "core/searchable_rows.h"

#include <numeric>

namespace korvane::core {

SearchableRows::SearchableRows(QList<Row> rows) : m_rows(std::move(rows)) {
    m_spans.reserve(m_rows.size());
    qsizetype length = 0;
    for (const auto& row : m_rows)
        for (const auto& text : row) length += text.size();
    QString joined;
    joined.reserve(length);
    for (const auto& row : m_rows) {
        const qsizetype start = joined.size();
        for (const auto& text : row) joined.append(text);
        m_spans.append({start, joined.size() - start});
    }
    // Lower-casing the whole block at once is lower-casing each row, as long
    // as no character changed its length on the way (a few outside ASCII do):
    // then the rows are lower-cased one by one, as rowMatches does.
    m_texts = std::move(joined).toLower();
    if (m_texts.size() != length) {
        m_texts.clear();
        m_spans.clear();
        for (const auto& row : m_rows) m_spans.append(append(row));
    }
    // Room for the texts of rows that change later, so that the first of
    // them does not copy the whole block.
    m_texts.reserve(m_texts.size() + m_texts.size() / 16 + 4096);
}

SearchableRows::Span SearchableRows::append(const Row& row) {
    const qsizetype start = m_texts.size();
    m_texts.append(searchTextOf(row));
    return {start, m_texts.size() - start};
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
    if (m_unused < 4096 || m_unused < m_texts.size() / 2) return;
    QString kept;
    kept.reserve(m_texts.size() - m_unused);
    for (auto& span : m_spans) {
        const qsizetype start = kept.size();
        kept.append(QStringView(m_texts).sliced(span.start, span.length));
        span.start = start;
    }
    m_texts = std::move(kept);
    m_unused = 0;
}

void SearchableRows::narrow(QList<qsizetype>& kept, const QString& searchText) const {
    if (searchText.isEmpty()) return;
    const QString needle = searchText.toLower();
    kept.removeIf([&](qsizetype i) { return !searchTextAt(i).contains(needle); });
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
    const QString needle = searchText.toLower();
    if (within) {
        kept.reserve(within->size());
        for (const qsizetype i : *within)
            if (searchTextAt(i).contains(needle)) kept.append(i);
        return kept;
    }
    kept.reserve(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (searchTextAt(i).contains(needle)) kept.append(i);
    return kept;
}

}  // namespace korvane::core
