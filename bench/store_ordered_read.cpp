// The first ordered read of a whole collection on a fresh connection, through
// the embedded store into the app's documents, against the plain sqlite3 C
// API stepping through the same statement on the same file with the same
// cache size, also on a fresh connection. Each iteration opens its side
// afresh (untimed, statements prepared as the store prepares its own at
// open), times the one read, and closes untimed: what a list screen's first
// read after start-up costs. The gap is what the store adds: the worker hop,
// decoding every record into values and handing the documents back. The file
// itself stays in the system's cache for both sides. A live query's first set,
// which a list screen waits for instead, is timed the same way. The store
// holds the maintenance schedules of schedules.h; the rows and search texts a
// list builds from them are timed in list_screen.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>
#include <chrono>
#include <optional>

#include "core/release_on_worker.h"
#include "ratio_reporter.h"
#include "schedules.h"
#include "store/collection_reference.h"
#include "store/local/local_backend.h"
#include "store/local/sqlite_store.h"

using namespace korvane::store;

namespace {

using Clock = std::chrono::steady_clock;

const QString collection = bench::schedulesCollection();
const QString orderField = QStringLiteral("maintenance_frequency");

QString storeWith(int count) { return bench::schedulesStore(count); }

// Times `read` on a store opened afresh for each iteration; it gives how
// long its read took, or nothing when the read came back wrong. The store
// and what it read are let go of untimed, on workers too.
template <typename Read>
void onFreshBackend(benchmark::State& state, Read read) {
    const int count = int(state.range(0));
    const QString path = storeWith(count);
    for (auto _ : state) {
        auto backend = openLocalBackend(path);
        if (!backend) {
            state.SkipWithError("cannot open the store");
            return;
        }
        const std::optional<double> seconds = read(*backend, count);
        if (!seconds) {
            state.SkipWithError("wrong result");
            return;
        }
        state.SetIterationTime(*seconds);
        backend->reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

double secondsBetween(Clock::time_point started, Clock::time_point ended) {
    return std::chrono::duration<double>(ended - started).count();
}

void backendOrderedRead(benchmark::State& state) {
    onFreshBackend(state,
                   [](const std::shared_ptr<Backend>& backend, int count) -> std::optional<double> {
                       const CollectionReference items(backend, collection);
                       const auto started = Clock::now();
                       const auto docs = bench::waitFor(items.orderBy(orderField));
                       const auto ended = Clock::now();
                       if (!docs || docs->size() != count) return std::nullopt;
                       return secondsBetween(started, ended);
                   });
}

void backendListenSnapshot(benchmark::State& state) {
    onFreshBackend(
        state, [](const std::shared_ptr<Backend>& backend, int count) -> std::optional<double> {
            QList<DocumentData> docs;
            bool arrived = false;
            ListenCallbacks callbacks;
            callbacks.snapshot = [&](QList<DocumentData> set) {
                docs = std::move(set);
                arrived = true;
            };
            const auto started = Clock::now();
            auto listening = backend->listen(collection, orderField, std::move(callbacks));
            while (!arrived) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const auto ended = Clock::now();
            const bool right = docs.size() == count;
            listening.reset();
            korvane::core::releaseOnWorker(std::move(docs));
            if (!right) return std::nullopt;
            return secondsBetween(started, ended);
        });
}

void sqliteOrderedRead(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString path = storeWith(count);
    for (auto _ : state) {
        const double seconds = bench::freshSqliteRead(path, collection, orderField, count);
        if (seconds < 0) {
            state.SkipWithError("wrong row count");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(backendOrderedRead)
    ->Apply(bench::scheduleSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(backendListenSnapshot)
    ->Apply(bench::scheduleSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(sqliteOrderedRead)
    ->Apply(bench::scheduleSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // delivers the store's completions
    std::vector<RatioReporter::Pair> pairs;
    for (const std::string size : {"10000", "100000", "1000000"}) {
        const std::string read = "backendOrderedRead/" + size + "/manual_time";
        const std::string listen = "backendListenSnapshot/" + size + "/manual_time";
        const std::string raw = "sqliteOrderedRead/" + size + "/manual_time";
        pairs.push_back({read, raw});
        pairs.push_back({listen, raw});
    }
    return runWithRatios(argc, argv, std::move(pairs));
}
