// Reading the maintenance collection from Firestore: RunQuery responses as
// they come off the wire, in the server's order, decoded straight from their
// bytes into documents as the read does, their order checked, handed over as
// the app's documents and turned into the texts a table shows; against
// protobuf parsing of the same bytes into messages that are kept.
#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>

#include <QStringList>
#include <algorithm>
#include <string>
#include <vector>

#include "lists/document_row.h"
#include "ratio_reporter.h"
#include "screens/maintenance/schedule_columns.h"
#include "store/document.h"
#include "store/firestore/firestore_codec.h"
#include "store/firestore/run_query_response.h"

namespace {

using namespace korvane::store;
using namespace korvane::store::firestore;

const QString kOrderKey = QStringLiteral("maintenance_frequency");
const QStringList& kKeys = korvane::screens::scheduleKeys();

// Serialised responses shaped like the maintenance collection, ordered as the
// server orders them (by the order key, then by document name).
std::vector<std::string> responses(int count) {
    static const char* const frequencies[] = {"Hourly", "Daily", "Weekly", "Monthly", "Yearly"};
    static const char* const priorities[] = {"High", "Medium", "Low"};
    static const char* const statuses[] = {"Started", "Stopped", "Completed", "Ongoing",
                                           "In Review"};
    struct Item {
        std::string frequency, id;
        int i;
    };
    std::vector<Item> items;
    for (int i = 0; i < count; ++i)
        items.push_back({frequencies[i % 5], korvane::core::newDocumentId().toStdString(), i});
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::tie(a.frequency, a.id) < std::tie(b.frequency, b.id);
    });
    std::vector<std::string> wire;
    wire.reserve(size_t(count));
    v1::RunQueryResponse r;
    for (const auto& item : items) {
        const int i = item.i;
        r.Clear();
        auto* doc = r.mutable_document();
        doc->set_name("projects/demo/databases/(default)/documents/maintenance/" + item.id);
        auto& f = *doc->mutable_fields();
        f["task_id"].set_string_value("MS-" + std::to_string(i));
        f["maintenance_frequency"].set_string_value(item.frequency);
        f["responsible_parties"].set_string_value("Facilities team " + std::to_string(i % 17));
        f["priority"].set_string_value(priorities[i % 3]);
        f["required_resources"].set_string_value("Pump seals, filters, " +
                                                 std::to_string(i % 4 + 1) + " technicians");
        f["status"].set_string_value(statuses[i % 5]);
        f["description"].set_string_value("Check pump " + std::to_string(i % 97) +
                                          " and log the pressure of circuit " +
                                          std::to_string(i % 13));
        r.mutable_read_time()->set_seconds(1700000000);
        wire.push_back(r.SerializeAsString());
    }
    return wire;
}

const std::vector<std::string>& wireOf(int count) {
    static std::vector<std::string> wire;
    if (wire.size() != size_t(count)) wire = responses(count);
    return wire;
}

void DecodeRunQueryDocumentsIntoRows(benchmark::State& state) {
    const int count = int(state.range(0));
    const auto& wire = wireOf(count);
    for (auto _ : state) {
        // The read cannot know how many documents come, so nothing is reserved.
        QList<DocumentData> decoded;
        RunQueryDecoder decoder;  // one per read
        for (const auto& bytes : wire) {
            auto d = decoder.decode(bytes);
            if (!d || !*d) {
                state.SkipWithError("decode failed");
                return;
            }
            decoded.append(std::move(**d));
        }
        orderByField(decoded, kOrderKey);
        // What the collection hands the screen, then the screen's rows.
        Documents documents;
        documents.reserve(decoded.size());
        for (const auto& d : decoded) documents.append(Document(nullptr, QString(), d));
        const auto rows = korvane::lists::documentRows(kKeys, documents, kKeys);
        benchmark::DoNotOptimize(rows.constData());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The same read as a protobuf user who keeps its results would write it:
// each response parsed into a message of its own, kept until the read is
// let go of, all of them on one arena freed at once.
void ProtobufParseKept(benchmark::State& state) {
    const int count = int(state.range(0));
    const auto& wire = wireOf(count);
    for (auto _ : state) {
        google::protobuf::Arena arena;
        std::vector<v1::RunQueryResponse*> kept;
        for (const auto& bytes : wire) {
            auto* r = google::protobuf::Arena::CreateMessage<v1::RunQueryResponse>(&arena);
            if (!r->ParseFromString(bytes)) {
                state.SkipWithError("parse failed");
                return;
            }
            kept.push_back(r);
        }
        benchmark::DoNotOptimize(kept.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(DecodeRunQueryDocumentsIntoRows)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ProtobufParseKept)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv,
                         {{"DecodeRunQueryDocumentsIntoRows/100000", "ProtobufParseKept/100000"}});
}
