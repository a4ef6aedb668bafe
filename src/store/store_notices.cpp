/*
 * Holds one process-wide notifier in a function-local static and words the count of skipped
 * records, with the singular as its own text.
 */
#include "store/store_notices.h"

namespace korvane::store {

StoreNotices& StoreNotices::instance() {
    static StoreNotices notices;
    return notices;
}

QString StoreNotices::unreadableRecordsText(qsizetype count) {
    return count == 1 ? QStringLiteral("1 stored record could not be read")
                      : QStringLiteral("%1 stored records could not be read").arg(count);
}

}  // namespace korvane::store
