// Reading a large collection from Firestore: RunQuery responses as they come
// off the wire, parsed, decoded into documents, put in order and turned into
// the texts a table shows.
#include <benchmark/benchmark.h>

#include <QStringList>
#include <string>
#include <vector>

#include "store/firestore/firestore_codec.h"

namespace {

using namespace korvane::store;
using namespace korvane::store::firestore;

const QStringList kColumns{QStringLiteral("task_id"),   QStringLiteral("equipment"),
                           QStringLiteral("frequency"), QStringLiteral("required_resources"),
                           QStringLiteral("status"),    QStringLiteral("hours")};

// Serialised responses shaped like the maintenance collection.
std::vector<std::string> responses(int count) {
    std::vector<std::string> wire;
    wire.reserve(size_t(count));
    v1::RunQueryResponse r;
    for (int i = 0; i < count; ++i) {
        r.Clear();
        auto* doc = r.mutable_document();
        doc->set_name("projects/demo/databases/(default)/documents/maintenance/" +
                      newDocumentId().toStdString());
        auto& f = *doc->mutable_fields();
        f["task_id"].set_string_value("T-" + std::to_string((i * 7919) % count));
        f["equipment"].set_string_value("Centrifugal pump " + std::to_string(i % 97));
        f["frequency"].set_string_value(i % 2 ? "Monthly" : "Weekly");
        f["required_resources"].set_string_value("Gaskets, grease, 2 technicians");
        f["status"].set_string_value("Pending");
        f["hours"].set_integer_value(i % 12);
        r.mutable_read_time()->set_seconds(1700000000);
        wire.push_back(r.SerializeAsString());
    }
    return wire;
}

void DecodeRunQueryDocumentsIntoRows(benchmark::State& state) {
    const int count = int(state.range(0));
    const auto wire = responses(count);
    for (auto _ : state) {
        QList<DocumentData> documents;
        documents.reserve(count);
        v1::RunQueryResponse r;
        for (const auto& bytes : wire) {
            r.ParseFromString(bytes);
            auto d = decodeDocument(r.document());
            if (!d) {
                state.SkipWithError("decode failed");
                return;
            }
            documents.append(std::move(*d));
        }
        orderByField(documents, kColumns.front());
        QList<QStringList> rows;
        rows.reserve(documents.size());
        for (const auto& d : documents) {
            QStringList row;
            for (const auto& c : kColumns) {
                const auto it = d.fields.constFind(c);
                row << (it == d.fields.constEnd() ? QString() : it->displayText());
            }
            rows.append(std::move(row));
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel("items = documents");
}
BENCHMARK(DecodeRunQueryDocumentsIntoRows)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
