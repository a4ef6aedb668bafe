#include "core/searchable_rows.h"

#include <numeric>

namespace korvane::core {

SearchableRows::SearchableRows(QList<Row> rows) : m_rows(std::move(rows)) {
    m_texts.reserve(m_rows.size());
    for (const auto& row : m_rows) m_texts.append(searchTextOf(row));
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
            if (m_texts.at(i).contains(needle)) kept.append(i);
        return kept;
    }
    kept.reserve(m_texts.size());
    for (qsizetype i = 0; i < m_texts.size(); ++i)
        if (m_texts.at(i).contains(needle)) kept.append(i);
    return kept;
}

}  // namespace korvane::core
