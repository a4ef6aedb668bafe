#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QStringList>
#include <utility>
#include <vector>

#include "store/live_query.h"
#include "store/store_error.h"

namespace korvane::store::local {

// A list's first set made from stored records as a read steps through them:
// the records are copied out in batches, and each batch is decoded into rows
// (RecordRows) on a worker while the read goes on, so that decoding costs
// the read little more than the copies.
class ListedRead {
public:
    ListedRead(QStringList keys, QString orderField);
    ~ListedRead();
    ListedRead(const ListedRead&) = delete;
    ListedRead& operator=(const ListedRead&) = delete;

    // One record, in the set's order; its bytes are copied.
    void add(QByteArrayView id, QByteArrayView record, qint64 updateTime);

    struct Result {
        ListedSet set;
        // Each row's document id again, a row of its own in `ids`, for the
        // query's own record of its set (MemberTimes).
        core::RowBlock ids;
        QList<core::RowBlock::Handle> idRows;
        // Records left out because they do not decode: id and why.
        QList<std::pair<QString, StoreError>> unreadable;
    };
    // Waits for the batches and joins them in order.
    Result finish();

private:
    struct Batch;
    void submit();

    QStringList m_keys;
    QString m_orderField;
    std::unique_ptr<Batch> m_filling;
    std::vector<QFuture<Result>> m_decoding;
};

}  // namespace korvane::store::local
