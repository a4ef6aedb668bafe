/*
 * Matches content against a list of open attempts by linear scan, adding a pair when none is
 * equal.
 */
#include "store/attempt_ids.h"

#include "core/document_id.h"

namespace korvane::store {

QString AttemptIds::idFor(const Fields& content) {
    for (const auto& [sent, id] : m_open)
        if (sent == content) return id;
    m_open.append({content, core::newDocumentId()});
    return m_open.last().second;
}

void AttemptIds::landed(const QString& id) {
    // An id not in the list removes nothing.
    m_open.removeIf([&id](const auto& attempt) { return attempt.second == id; });
}

}  // namespace korvane::store
