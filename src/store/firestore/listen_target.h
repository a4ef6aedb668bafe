#pragma once

// What one Listen target's responses make of the set it follows: pure, with
// no I/O, so that every sequence the server may send can be fed to it in a
// test. The stream (listen_stream.h) runs it on the gRPC thread.
//
// Changes are buffered and applied only at a consistent snapshot of the
// whole stream. At each one the set is compared with the set last handed
// on, by document id, update time and fields, so that a server that resends
// the whole set after every write brings only what really changed.

#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>
#include <string>

#include "firestore_subset.pb.h"
#include "store/live_query.h"

namespace korvane::store::firestore {

namespace v1 = ::google::firestore::v1;

// What one response asks of the listener.
struct ListenStep {
    // The first whole set, ordered by the field, ties by id.
    std::optional<QList<DocumentData>> snapshot;
    // A later consistent step's real changes.
    QList<DocumentChange> changes;
    // The stream reached a consistent snapshot with the set complete, whether
    // or not anything changed.
    bool consistent = false;
    // The target failed for good (a REMOVE with a cause, a document the store
    // cannot keep): nothing more comes.
    std::optional<StoreError> failure;
    // The set held is known to be wrong, or the server dropped the target:
    // open the stream again, without a resume token.
    bool restart = false;

    bool delivers() const { return snapshot || !changes.isEmpty() || failure; }
};

class ListenTarget {
public:
    ListenTarget(QString field, qint32 targetId);

    qint32 targetId() const { return m_targetId; }
    const QString& field() const { return m_field; }

    // Takes one response off the stream.
    ListenStep take(const v1::ListenResponse& response);

    // The token to resume from: the newest one the server sent up to the last
    // snapshot handed on; empty when there is none.
    const std::string& resumeToken() const { return m_resumeToken; }

    // A new stream begins: what was buffered is dropped, since the server
    // sends it again. Without a resume token it sends the whole set, which
    // then replaces the one held.
    void restart();

    // The documents of the set last handed on.
    qsizetype size() const { return m_delivered.size(); }

private:
    bool concerns(const google::protobuf::RepeatedField<int32_t>& ids) const;
    void reset();
    void put(DocumentData document);
    void drop(const std::string& name);
    qsizetype heldCount() const;
    void snapshotReached(ListenStep& step);
    void changeTarget(const v1::TargetChange& change, ListenStep& step);

    const QString m_field;
    const qint32 m_targetId;
    // The set last handed on, by id.
    QHash<QString, DocumentData> m_delivered;
    bool m_handedOn = false;  // the first snapshot went out
    // Changes since then, by id (none: removed); after a reset, the whole new set.
    QHash<QString, std::optional<DocumentData>> m_pending;
    bool m_replaces = false;  // m_pending is the whole set (a reset came)
    bool m_current = false;   // the server said the target is complete
    bool m_failed = false;
    std::string m_resumeToken;
    std::string m_pendingToken;  // the newest token, until the next snapshot
};

// The wait before attempt `attempt` (1: the first retry) to open a broken
// stream again: 1 s doubling up to 30 s, spread by `jitter` (0 to 1) over
// ±20 % so that clients that broke together do not return together.
std::chrono::milliseconds listenBackoff(int attempt, double jitter);

// Whether a stream that ended with `code` is opened again.
bool isRetryableListenCode(StatusCode code);

}  // namespace korvane::store::firestore
