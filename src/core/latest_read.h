#pragma once

#include <QList>
#include <optional>

#include "core/search_filter.h"

namespace korvane::core {

// What a list shows: nothing delivered yet, the rows of the last read, or
// the failure of the last read.
enum class ListState { Loading, Rows, Failed };

// Newest read wins. A list screen numbers every read it starts; only the
// result of the newest number is applied, so an older read that completes
// late never overwrites newer rows. The outcome on display stays while a
// newer read runs; a failed newest read clears the rows until a later read
// succeeds.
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
    ListState state() const;

private:
    Ticket m_newest = 0;
    std::optional<QList<Row>> m_rows;
    bool m_failed = false;
};

}  // namespace korvane::core
