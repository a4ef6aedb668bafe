#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/row_block.h"
#include "core/search_filter.h"
#include "store/store_error.h"
#include "store/value.h"

namespace korvane::store {

// A stored document as a backend hands it over.
struct DocumentData {
    QString id;
    Fields fields;
    // When the store last wrote it, in nanoseconds since 1970 (UTC); 0 when
    // the store did not say.
    qint64 updateTime = 0;
};

// A live query's first set as the rows a list shows, made by the backend
// straight from what it read: per document (in the set's order) a row of
// `block` holding its id (UTF-8), the order key of the field the set is
// ordered by (store::orderKey) and the display texts of the keys asked for
// (store::displayRow, as UTF-8), and the document's update time.
struct ListedSet {
    core::RowBlock block;
    QList<core::RowBlock::Handle> rows;
    QList<qint64> updateTimes;
};

// One change of a live query's set, by document id.
struct DocumentChange {
    enum class Kind { Added, Changed, Removed };
    Kind kind = Kind::Added;
    DocumentData document;  // Removed: the id alone
};

// How a live query's link to the store stands.
struct ListenStatus {
    enum class State {
        Connected,  // the set is current and changes arrive
        Retrying,   // the link broke or cannot be made; the query tries again by itself
        Failed,     // stopped for good (a permanent error): nothing more arrives
    };
    State state = State::Connected;
    std::optional<StoreError> reason;  // why, unless Connected
};

// What a live query tells its listener. Every call comes on the thread that
// started the query, through its event loop, and none comes after the
// query's handle is gone.
struct ListenCallbacks {
    // The whole set: every document of the collection that holds the field,
    // ascending by it in the store's value order (compareValues), ties by
    // document id. Comes once, before any change.
    std::function<void(QList<DocumentData> documents)> snapshot;
    // Later changes, as one consistent step: applied in the order given to the
    // set as last known, they give the set as the store now holds it. A
    // document that loses the field leaves the set (Removed). Only real
    // changes come: a resent whole set that differs in nothing brings no call.
    std::function<void(QList<DocumentChange> changes)> changes;
    // Whenever the link's state changes. Before the first snapshot only
    // Retrying and Failed are told; after a Retrying, Connected comes before
    // the changes that catch up.
    std::function<void(const ListenStatus& status)> status;
    // When both are set, a backend that can hands the first set over as rows
    // of these keys instead (the same set, the same order), and never calls
    // `snapshot`; one that cannot calls `snapshot`. `rowKeys` is read when
    // the query starts.
    QStringList rowKeys = {};
    std::function<void(ListedSet set)> rows = {};
};

// A running live query. Letting go of it (on the thread that started it)
// cancels the query: no callback runs afterwards.
class ListenHandle {
public:
    virtual ~ListenHandle() = default;
};
using Listening = std::unique_ptr<ListenHandle>;

// A query that cannot start: reports Failed with `error` through the event
// loop and delivers nothing else.
Listening failedListen(ListenCallbacks callbacks, StoreError error);

}  // namespace korvane::store
