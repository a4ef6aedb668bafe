#pragma once

// The maintenance schedule the list benchmarks fill their stores with: the
// seven fields of the screen, texts repeating as a department's would.
#include <QStringList>

#include "store/fields.h"

namespace bench {

inline korvane::store::Fields schedule(int i) {
    static const QStringList frequencies{QStringLiteral("Hourly"), QStringLiteral("Daily"),
                                         QStringLiteral("Weekly"), QStringLiteral("Monthly"),
                                         QStringLiteral("Yearly")};
    static const QStringList priorities{QStringLiteral("High"), QStringLiteral("Medium"),
                                        QStringLiteral("Low")};
    static const QStringList statuses{QStringLiteral("Started"), QStringLiteral("Stopped"),
                                      QStringLiteral("Completed"), QStringLiteral("Ongoing"),
                                      QStringLiteral("In Review")};
    korvane::store::Fields f;
    f.insert(QStringLiteral("task_id"), QStringLiteral("MS-%1").arg(i));
    f.insert(QStringLiteral("maintenance_frequency"), frequencies.at(i % 5));
    f.insert(QStringLiteral("responsible_parties"),
             QStringLiteral("Facilities team %1").arg(i % 17));
    f.insert(QStringLiteral("priority"), priorities.at(i % 3));
    f.insert(QStringLiteral("required_resources"), qint64(i % 4 + 1));
    f.insert(QStringLiteral("status"), statuses.at(i % 5));
    f.insert(
        QStringLiteral("description"),
        QStringLiteral("Check pump %1 and log the pressure of circuit %2").arg(i % 97).arg(i % 13));
    return f;
}

}  // namespace bench
