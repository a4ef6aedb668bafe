#pragma once

#include <QString>
#include <QStringList>

namespace korvane::screens {

// A work order's `status` key and its values, in the order a request moves
// through them. A request stored without the key is still open.
inline const QString& workOrderStatusKey() {
    static const QString k = QStringLiteral("status");
    return k;
}

inline const QStringList& workOrderStatuses() {
    static const QStringList s{QStringLiteral("Open"), QStringLiteral("In Progress"),
                               QStringLiteral("Done")};
    return s;
}

}  // namespace korvane::screens
