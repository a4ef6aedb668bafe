#pragma once

#include <QStringList>

#include "core/search_filter.h"

namespace korvane::screens {

// The seven keys of a schedule row, in column order, and their column titles.
// The description comes last, so the first six are the short view the
// dashboard shows. Header-only, so the dashboard needs nothing else of the
// maintenance screen.
inline const QStringList& scheduleKeys() {
    static const QStringList k{QStringLiteral("task_id"),
                               QStringLiteral("maintenance_frequency"),
                               QStringLiteral("responsible_parties"),
                               QStringLiteral("priority"),
                               QStringLiteral("required_resources"),
                               QStringLiteral("status"),
                               QStringLiteral("description")};
    return k;
}

// The status choices of a schedule, in the add dialog's order.
inline const QStringList& scheduleStatuses() {
    static const QStringList s{QStringLiteral("Started"), QStringLiteral("Stopped"),
                               QStringLiteral("Completed"), QStringLiteral("Ongoing"),
                               QStringLiteral("In Review")};
    return s;
}

// The day a schedule was last carried out, "yyyy-MM-dd"; absent until it is
// first marked done. Not one of the row's keys: it is neither shown as a
// column nor searched.
inline const QString& lastDoneKey() {
    static const QString k = QStringLiteral("last_done");
    return k;
}

inline const core::Row& scheduleHeaderRow() {
    static const core::Row h{
        QStringLiteral("Task ID"),      QStringLiteral("Maintenance Freq"),
        QStringLiteral("Parties Resp"), QStringLiteral("Priority"),
        QStringLiteral("Resources"),    QStringLiteral("Status"),
        QStringLiteral("Description"),
    };
    return h;
}

}  // namespace korvane::screens
