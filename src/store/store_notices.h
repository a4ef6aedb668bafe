#pragma once

#include <QObject>
#include <QString>

namespace korvane::store {

// Problems the store met without failing the call that met them (records a
// read had to skip), for the window to show. Emitted on the UI thread.
class StoreNotices : public QObject {
    Q_OBJECT
public:
    // Created on first use, which must be on the UI thread.
    static StoreNotices& instance();

    // "1 stored record could not be read", "3 stored records could not be read".
    static QString unreadableRecordsText(qsizetype count);

signals:
    void problem(const QString& text);
};

}  // namespace korvane::store
