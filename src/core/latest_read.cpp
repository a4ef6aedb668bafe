#include "core/latest_read.h"

namespace korvane::core {

bool LatestRead::succeed(Ticket ticket, QList<Row> rows) {
    if (!isNewest(ticket)) return false;
    m_rows = std::move(rows);
    return true;
}

bool LatestRead::fail(Ticket ticket) {
    if (!isNewest(ticket)) return false;
    m_rows.reset();
    return true;
}

}  // namespace korvane::core
