// A change reaching a live query of 100,000 documents on the embedded store:
// from the update's call until the query's changes arrive on the calling
// thread. Through the listening backend itself (announced after the commit),
// and through another backend on the same file, as another program would
// write (seen through the file's data version, looked at four times a
// second). Reports the median and the 95th percentile of the changes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <vector>

#include "core/release_on_worker.h"
#include "scratch_store.h"
#include "store/local/local_backend.h"

using namespace korvane::store;

namespace {

using Clock = std::chrono::steady_clock;

const QString collection = QStringLiteral("maintenance_schedules");
const QString orderField = QStringLiteral("schedule_id");

Fields schedule(int i) {
    return {
        {QStringLiteral("schedule_id"),
         Value(QStringLiteral("S%1").arg(i, 6, 10, QLatin1Char('0')))},
        {QStringLiteral("asset_id"), Value(QStringLiteral("A%1").arg(i % 5000))},
        {QStringLiteral("task"), Value(QStringLiteral("Inspect line %1").arg(i % 40))},
        {QStringLiteral("frequency"), Value(QStringLiteral("Monthly"))},
    };
}

double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(p * double(samples.size())))];
}

void listenChange(benchmark::State& state) {
    constexpr int count = 100'000;
    const bool elsewhere = state.range(0) == 1;
    const QString path = bench::filledStore(QStringLiteral("schedules%1.db").arg(count), collection,
                                            count, schedule);
    auto listener = openLocalBackend(path);
    auto other = elsewhere ? openLocalBackend(path) : listener;
    if (!listener || !other) {
        state.SkipWithError("cannot open the store");
        return;
    }
    bool arrived = false;
    QList<DocumentData> set;
    ListenCallbacks callbacks;
    callbacks.snapshot = [&](QList<DocumentData> docs) {
        set = std::move(docs);
        arrived = true;
    };
    callbacks.changes = [&](const QList<DocumentChange>&) { arrived = true; };
    auto listening = (*listener)->listen(collection, orderField, std::move(callbacks));
    while (!arrived) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const QString id = set.at(count / 2).id;
    korvane::core::releaseOnWorker(std::move(set));

    std::vector<double> samples;
    int n = 0;
    for (auto _ : state) {
        arrived = false;
        const auto started = Clock::now();
        auto written = (*other)->update(
            collection, id, {{QStringLiteral("task"), Value(QStringLiteral("Task %1").arg(++n))}});
        while (!arrived || !written.isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto ended = Clock::now();
        if (!written.result()) {
            state.SkipWithError("the update failed");
            return;
        }
        samples.push_back(std::chrono::duration<double, std::milli>(ended - started).count());
        state.SetIterationTime(std::chrono::duration<double>(ended - started).count());
    }
    state.counters["median_ms"] = percentile(samples, 0.5);
    state.counters["p95_ms"] = percentile(samples, 0.95);
    listening.reset();
    listener->reset();
    other->reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

}  // namespace

// 0: written through the listening backend; 1: through another on the file.
BENCHMARK(listenChange)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // delivers the store's completions
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
