#include "store/firestore/firestore_backend.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "core/owner_thread.h"
#include "store/firestore/aggregation_call.h"
#include "store/firestore/batch_get.h"
#include "store/firestore/commit_call.h"
#include "store/firestore/equality_filter.h"
#include "store/firestore/firestore_client.h"
#include "store/firestore/firestore_codec.h"
#include "store/firestore/listen_stream.h"
#include "store/firestore/query_reader.h"
#include "store/firestore/value_rules.h"

namespace korvane::store {

namespace {

using namespace korvane::store::firestore;

constexpr int kDefaultDeadlineMs = 30000;

// The writes sent and not answered yet, so that closing can wait for them.
class WritesInFlight {
public:
    void started() {
        std::lock_guard lock(m_mutex);
        ++m_count;
    }
    void answered() {
        {
            std::lock_guard lock(m_mutex);
            --m_count;
        }
        m_none.notify_all();
    }
    // Returns once none is in flight, or after `limit`.
    void waitForNone(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        m_none.wait_for(lock, limit, [this] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_none;
    int m_count = 0;
};

// How long closing waits for writes under way.
constexpr std::chrono::seconds kCloseWait{5};

class FirestoreBackend final : public Backend {
public:
    explicit FirestoreBackend(std::shared_ptr<Client> client) : m_client(std::move(client)) {}

    QFuture<StoreResult<QList<DocumentData>>> orderedRead(const QString& collection,
                                                          const QString& field) override {
        v1::RunQueryRequest request;
        auto* query = request.mutable_structured_query();
        query->add_from()->set_collection_id(toStd(collection));
        auto* order = query->add_order_by();
        order->mutable_field()->set_field_path(fieldPath(field));
        order->set_direction(v1::StructuredQuery::ASCENDING);
        return runQuery(m_client, std::move(request), [field](QList<DocumentData> documents) {
            orderByField(documents, field);
            return StoreResult<QList<DocumentData>>(std::move(documents));
        });
    }

    QFuture<StoreResult<QList<DocumentData>>> equalityRead(const QString& collection,
                                                           const QString& field,
                                                           const Value& value) override {
        v1::RunQueryRequest request;
        auto* query = request.mutable_structured_query();
        query->add_from()->set_collection_id(toStd(collection));
        whereEquals(query, field, value);
        return runQuery(m_client, std::move(request),
                        [field, value](QList<DocumentData> documents) {
                            // Exact equality whatever filter the server applied (or
                            // ignored).
                            documents.removeIf([&](const DocumentData& d) {
                                const auto it = d.fields.constFind(field);
                                return it == d.fields.constEnd() || !(*it == value);
                            });
                            return StoreResult<QList<DocumentData>>(std::move(documents));
                        });
    }

    QFuture<StoreResult<QList<DocumentData>>> get(const QString& collection,
                                                  const QStringList& ids) override {
        return batchGet(m_client, collection, ids);
    }

    QFuture<StoreResult<DocumentData>> create(const QString& collection, const QString& id,
                                              const Fields& fields) override {
        auto call = std::make_shared<CommitCall<DocumentData>>();
        call->client = m_client;
        call->operation = "add";
        call->collection = collection;
        auto* write = call->request.add_writes();
        write->mutable_update()->set_name(documentName(collection, id));
        encodeFields(fields, write->mutable_update()->mutable_fields());
        write->mutable_current_document()->set_exists(false);
        call->onSuccess = [id, fields](const v1::CommitResponse& response) {
            DocumentData created{id, fields};
            if (response.write_results_size() > 0) {
                const auto& written = response.write_results(0).update_time();
                created.updateTime = updateTimeNanos(written.seconds(), written.nanos());
            }
            return StoreResult<DocumentData>(std::move(created));
        };
        return commit(tracked(std::move(call)));
    }

    QFuture<StoreResult<void>> update(const QString& collection, const QString& id,
                                      const Fields& fields, qint64 unchangedSince = 0) override {
        auto call = std::make_shared<CommitCall<void>>();
        call->client = m_client;
        call->operation = "update";
        call->collection = collection;
        auto* write = call->request.add_writes();
        write->mutable_update()->set_name(documentName(collection, id));
        encodeFields(fields, write->mutable_update()->mutable_fields());
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            write->mutable_update_mask()->add_field_paths(fieldPath(it.key()));
        if (unchangedSince != 0) {
            // An update time of its own implies that the document exists.
            constexpr qint64 perSecond = 1'000'000'000;
            auto* time = write->mutable_current_document()->mutable_update_time();
            time->set_seconds(unchangedSince / perSecond);
            time->set_nanos(qint32(unchangedSince % perSecond));
        } else {
            write->mutable_current_document()->set_exists(true);
        }
        call->onSuccess = [](const v1::CommitResponse&) { return StoreResult<void>(); };
        return commit(tracked(std::move(call)));
    }

    QFuture<StoreResult<AggregateResult>> aggregate(const QString& collection,
                                                    const AggregateQuery& query) override {
        return runAggregation(m_client, collection, query);
    }

    Listening listen(const QString& collection, const QString& field,
                     ListenCallbacks callbacks) override {
        return listenToCollection(m_client, collection, field, std::move(callbacks));
    }
    QFuture<StoreResult<void>> remove(const QString& collection, const QString& id) override {
        auto call = std::make_shared<CommitCall<void>>();
        call->client = m_client;
        call->operation = "delete";
        call->collection = collection;
        auto* write = call->request.add_writes();
        write->set_delete_(documentName(collection, id));
        write->mutable_current_document()->set_exists(true);
        call->onSuccess = [](const v1::CommitResponse&) { return StoreResult<void>(); };
        return commit(tracked(std::move(call)));
    }

    // The writes already sent get their answers, for a few seconds at most:
    // a write the store took is then known to the outbox as stored. Their
    // completions are not delivered (the event loop has ended).
    void close() override { m_inFlight->waitForNone(kCloseWait); }

private:
    template <typename T>
    std::shared_ptr<CommitCall<T>> tracked(std::shared_ptr<CommitCall<T>> call) {
        m_inFlight->started();
        call->onAnswered = [inFlight = m_inFlight] { inFlight->answered(); };
        return call;
    }

    std::string documentName(const QString& collection, const QString& id) const {
        return m_client->documents() + '/' + toStd(collection) + '/' + toStd(id);
    }

    std::shared_ptr<Client> m_client;
    std::shared_ptr<WritesInFlight> m_inFlight = std::make_shared<WritesInFlight>();
};

}  // namespace

StoreResult<std::shared_ptr<Backend>> openFirestoreBackend(const StoreSettings& settings,
                                                           const ServiceEndpoint& endpoint) {
    auto channel = firestoreChannel(settings, endpoint);
    if (!channel) return std::unexpected(channel.error());
    const int deadlineMs = settings.deadlineMs > 0 ? settings.deadlineMs : kDefaultDeadlineMs;
    auto client = std::make_shared<Client>(
        std::move(*channel), "projects/" + toStd(settings.projectId) + "/databases/(default)",
        std::chrono::milliseconds(deadlineMs));
    // Ends where its completions are delivered, whoever lets go of it last.
    return std::shared_ptr<Backend>(
        core::ownedByThisThread(std::make_unique<FirestoreBackend>(std::move(client))));
}

}  // namespace korvane::store
