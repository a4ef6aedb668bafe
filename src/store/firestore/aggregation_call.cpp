#include "store/firestore/aggregation_call.h"

#include <QPromise>

#include "store/firestore/equality_filter.h"
#include "store/firestore/firestore_codec.h"

namespace korvane::store::firestore {

namespace {

const std::string kCountAlias = "count";
std::string sumAlias(qsizetype i) { return "sum_" + std::to_string(i); }

// Reads the stream's messages on the gRPC thread; the answer goes to the
// owner thread once the stream ends.
class AggregationCall : public grpc::ClientReadReactor<v1::RunAggregationQueryResponse> {
public:
    static QFuture<StoreResult<AggregateResult>> run(std::shared_ptr<Client> client,
                                                     const QString& collection,
                                                     const AggregateQuery& query) {
        auto call = std::shared_ptr<AggregationCall>(new AggregationCall);
        call->m_client = std::move(client);
        call->m_connection = call->m_client->connection();
        call->m_collection = collection;
        call->m_sums = query.sums.size();
        auto& request = call->m_request;
        request.set_parent(call->m_client->documents());
        auto* aggregation = request.mutable_structured_aggregation_query();
        auto* structured = aggregation->mutable_structured_query();
        structured->add_from()->set_collection_id(toStd(collection));
        if (query.where) whereEquals(structured, query.where->field, query.where->value);
        auto* count = aggregation->add_aggregations();
        count->mutable_count();
        count->set_alias(kCountAlias);
        for (qsizetype i = 0; i < query.sums.size(); ++i) {
            auto* sum = aggregation->add_aggregations();
            sum->mutable_sum()->mutable_field()->set_field_path(fieldPath(query.sums[i]));
            sum->set_alias(sumAlias(i));
        }
        call->m_client->prepare(call->m_context);
        call->m_promise.start();
        auto future = call->m_promise.future();
        auto* raw = call.get();
        raw->m_self = std::move(call);
        raw->m_connection->stub.async()->RunAggregationQuery(&raw->m_context, &raw->m_request, raw);
        raw->StartRead(&raw->m_response);
        raw->StartCall();
        return future;
    }

    void OnReadDone(bool ok) override {
        if (!ok) return;  // the stream ended; OnDone follows
        // Progress messages carry no result; the one with the figures does.
        if (m_response.has_result()) m_result = m_response.result();
        StartRead(&m_response);
    }

    void OnDone(const grpc::Status& status) override {
        auto self = std::move(m_self);
        auto* client = self->m_client.get();
        client->deliver([self = std::move(self), status] {
            if (status.ok()) {
                self->m_promise.addResult(self->decode());
            } else {
                reportFailure("count", self->m_collection, status);
                self->m_client->renewAfter(status, self->m_connection);
                self->m_promise.addResult(std::unexpected(fromStatus(status)));
            }
            self->m_promise.finish();
        });
    }

private:
    AggregationCall() = default;

    // The figures as the service sent them, checked: a count is a whole
    // number, a sum a number.
    StoreResult<AggregateResult> decode() const {
        const auto missing = [](const std::string& what) {
            return storeError(StatusCode::Internal,
                              QStringLiteral("the store's count came without %1")
                                  .arg(QString::fromStdString(what)));
        };
        if (!m_result) return missing("a result");
        const auto& fields = m_result->aggregate_fields();
        AggregateResult result;
        const auto count = fields.find(kCountAlias);
        if (count == fields.end()) return missing(kCountAlias);
        const auto countValue = decodeValue(count->second);
        if (!countValue || !countValue->isInteger() || countValue->toInteger() < 0)
            return missing("a whole number");
        result.count = countValue->toInteger();
        for (qsizetype i = 0; i < m_sums; ++i) {
            const auto sum = fields.find(sumAlias(i));
            if (sum == fields.end()) return missing(sumAlias(i));
            auto value = decodeValue(sum->second);
            // A sum of nothing may come as null: it is 0.
            if (value && value->isNull()) value = Value(qint64(0));
            if (!value || !value->isNumber()) return missing("a number for " + sumAlias(i));
            result.sums.append(*value);
        }
        return result;
    }

    std::shared_ptr<AggregationCall> m_self;  // alive until OnDone
    std::shared_ptr<Client> m_client;
    std::shared_ptr<Connection> m_connection;
    QString m_collection;
    qsizetype m_sums = 0;
    grpc::ClientContext m_context;
    v1::RunAggregationQueryRequest m_request;
    v1::RunAggregationQueryResponse m_response;
    std::optional<v1::AggregationResult> m_result;
    QPromise<StoreResult<AggregateResult>> m_promise;
};

}  // namespace

QFuture<StoreResult<AggregateResult>> runAggregation(std::shared_ptr<Client> client,
                                                     const QString& collection,
                                                     const AggregateQuery& query) {
    return AggregationCall::run(std::move(client), collection, query);
}

}  // namespace korvane::store::firestore
