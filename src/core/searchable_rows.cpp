#include "core/searchable_rows.h"

#include <numeric>

namespace korvane::core {

SearchableRows::SearchableRows(QList<Row> rows) : m_rows(std::move(rows)) {
    m_starts.reserve(m_rows.size() + 1);
    qsizetype length = 0;
    for (const auto& row : m_rows)
        for (const auto& text : row) length += text.size();
    QString joined;
    joined.reserve(length);
    for (const auto& row : m_rows) {
        m_starts.append(joined.size());
        for (const auto& text : row) joined.append(text);
    }
    m_starts.append(joined.size());
    // Lower-casing the whole block at once is lower-casing each row, as long
    // as no character changed its length on the way (a few outside ASCII do):
    // then the rows are lower-cased one by one, as rowMatches does.
    m_texts = std::move(joined).toLower();
    if (m_texts.size() == length) return;
    m_texts.clear();
    m_starts.clear();
    for (const auto& row : m_rows) {
        m_starts.append(m_texts.size());
        m_texts.append(searchTextOf(row));
    }
    m_starts.append(m_texts.size());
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
