/*
 * Applies a read's outcome only while its ticket is the newest, and keeps rows and the failure
 * flag exclusive: success clears the flag, failure drops the rows.
 */
#include "core/latest_read.h"

namespace korvane::core {

bool LatestRead::succeed(Ticket ticket, QList<Row> rows) {
    if (!isNewest(ticket)) return false;
    m_rows = std::move(rows);
    m_failed = false;
    return true;
}

bool LatestRead::fail(Ticket ticket) {
    if (!isNewest(ticket)) return false;
    m_rows.reset();
    m_failed = true;
    return true;
}

ListState LatestRead::state() const {
    if (m_rows) return ListState::Rows;
    return m_failed ? ListState::Failed : ListState::Loading;
}

}  // namespace korvane::core
