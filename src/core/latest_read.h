#pragma once

#include <QList>
#include <optional>

#include "core/search_filter.h"

namespace korvane::core {

// Newest read wins. A list screen numbers every read it starts; only the
// result of the newest number is applied, so an older read that completes
// late never overwrites newer rows. The rows on display stay while a newer
// read runs; a failed newest read clears them ("Loading...") until a later
// read succeeds.
class LatestRead {
public:
    using Ticket = quint64;

    // Numbers a new read; every earlier ticket is outdated from now on.
    Ticket begin() { return ++m_newest; }
    bool isNewest(Ticket ticket) const { return ticket == m_newest; }

    // Apply a read's outcome; both return false (and change nothing) for an
    // outdated ticket.
    bool succeed(Ticket ticket, QList<Row> rows);
    bool fail(Ticket ticket);

    // The rows of the last applied read, or nothing while no read has
    // delivered (or the newest one failed).
    const std::optional<QList<Row>>& rows() const { return m_rows; }
    bool hasRows() const { return m_rows.has_value(); }

private:
    Ticket m_newest = 0;
    std::optional<QList<Row>> m_rows;
};

}  // namespace korvane::core
