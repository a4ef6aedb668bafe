// A live query over Firestore when the server resends the whole set (as the
// emulator does after every write anywhere): one RESET of 100,000 documents
// read off a synthetic stream, parsed and compared with the set last handed
// on, on a thread standing for gRPC's; what reaches the UI thread is timed
// there. Unchanged, nothing should reach it; with one change, one short call.
// The goal for the UI thread is at most 16 ms (one frame) per RESET.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <array>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/document_id.h"
#include "ratio_reporter.h"
#include "store/firestore/firestore_codec.h"
#include "store/firestore/listen_target.h"

namespace {

using namespace korvane::store;
using namespace korvane::store::firestore;

constexpr qint32 kTarget = 1;
constexpr int kCount = 100000;
const QString kOrderKey = QStringLiteral("maintenance_frequency");

std::string targetChange(v1::TargetChange::TargetChangeType type, bool all) {
    v1::ListenResponse r;
    r.mutable_target_change()->set_target_change_type(type);
    if (!all) r.mutable_target_change()->add_target_ids(kTarget);
    if (all || type == v1::TargetChange::CURRENT)
        r.mutable_target_change()->mutable_read_time()->set_seconds(1700000000);
    return r.SerializeAsString();
}

// The wire bytes of a whole set shaped like the maintenance collection,
// after `opening` (ADD or RESET); document 0 written at `firstWritten`.
std::vector<std::string> wholeSet(v1::TargetChange::TargetChangeType opening,
                                  const std::vector<std::string>& ids, qint64 firstWritten) {
    static const char* const frequencies[] = {"Hourly", "Daily", "Weekly", "Monthly", "Yearly"};
    static const char* const priorities[] = {"High", "Medium", "Low"};
    std::vector<std::string> wire{targetChange(opening, false)};
    v1::ListenResponse r;
    for (size_t i = 0; i < ids.size(); ++i) {
        r.Clear();
        auto* change = r.mutable_document_change();
        change->add_target_ids(kTarget);
        auto* doc = change->mutable_document();
        doc->set_name("projects/demo/databases/(default)/documents/maintenance/" + ids[i]);
        auto& f = *doc->mutable_fields();
        f["task_id"].set_string_value("MS-" + std::to_string(i));
        f["maintenance_frequency"].set_string_value(frequencies[i % 5]);
        f["responsible_parties"].set_string_value("Facilities team " + std::to_string(i % 17));
        f["priority"].set_string_value(priorities[i % 3]);
        f["required_resources"].set_string_value("Pump seals, filters");
        f["status"].set_string_value("Ongoing");
        f["description"].set_string_value("Check pump " + std::to_string(i % 97));
        doc->mutable_update_time()->set_seconds(i == 0 ? firstWritten : 1700000000);
        doc->mutable_update_time()->set_nanos(int(i));
        wire.push_back(r.SerializeAsString());
    }
    wire.push_back(targetChange(v1::TargetChange::CURRENT, false));
    wire.push_back(targetChange(v1::TargetChange::NO_CHANGE, true));
    return wire;
}

struct Stream {
    std::vector<std::string> initial;
    std::vector<std::string> resets[2];  // alternating, so that each differs from the last
};

const Stream& stream(bool oneChanged) {
    static const std::array<Stream, 2> streams = [] {
        std::vector<std::string> ids;
        for (int i = 0; i < kCount; ++i)
            ids.push_back(korvane::core::newDocumentId().toStdString());
        Stream unchanged{wholeSet(v1::TargetChange::ADD, ids, 1700000000),
                         {wholeSet(v1::TargetChange::RESET, ids, 1700000000),
                          wholeSet(v1::TargetChange::RESET, ids, 1700000000)}};
        Stream changed{unchanged.initial,
                       {wholeSet(v1::TargetChange::RESET, ids, 1700000001),
                        wholeSet(v1::TargetChange::RESET, ids, 1700000002)}};
        return std::array<Stream, 2>{std::move(unchanged), std::move(changed)};
    }();
    return streams[oneChanged ? 1 : 0];
}

// What the stream does with each message on its thread: parse, then the
// target; `reach` gets the steps that go to the UI thread.
template <typename Reach>
void read(ListenTarget& target, const std::vector<std::string>& wire, Reach reach) {
    v1::ListenResponse response;
    for (const auto& bytes : wire) {
        if (!response.ParseFromString(bytes)) std::abort();
        auto step = target.take(response);
        if (step.delivers()) reach(std::move(step));
    }
}

ListenTarget followed(const Stream& s) {
    ListenTarget target(kOrderKey, kTarget);
    read(target, s.initial, [](ListenStep) {});
    return target;
}

// The stream's thread: one RESET read, parsed and compared.
void ListenResetOnStreamThread(benchmark::State& state) {
    const auto& s = stream(state.range(0) != 0);
    auto target = followed(s);
    int round = 0;
    qsizetype reaching = 0;
    for (auto _ : state) {
        read(target, s.resets[round++ % 2],
             [&](ListenStep step) { reaching += step.changes.size(); });
    }
    state.counters["changes_per_reset"] = double(reaching) / double(state.iterations());
}

// The reference: protobuf's parse of the same RESET's bytes alone.
void ListenResetParseOnly(benchmark::State& state) {
    const auto& s = stream(false);
    v1::ListenResponse response;
    for (auto _ : state) {
        for (const auto& bytes : s.resets[0]) {
            if (!response.ParseFromString(bytes)) std::abort();
            benchmark::DoNotOptimize(response.response_type_case());
        }
    }
}

// The UI thread: the time it spends on what one RESET hands it, while the
// stream's thread reads the RESET.
void ListenResetOnUiThread(benchmark::State& state) {
    const auto& s = stream(state.range(0) != 0);
    auto target = followed(s);
    QObject owner;
    int round = 0;
    qint64 calls = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        qint64 uiNanos = 0;
        std::thread reader([&] {
            read(target, s.resets[round % 2], [&](ListenStep step) {
                QMetaObject::invokeMethod(
                    &owner,
                    [&, step = std::move(step)]() mutable {
                        QElapsedTimer timer;
                        timer.start();
                        // A list applies each change to its rows.
                        for (const auto& change : step.changes)
                            benchmark::DoNotOptimize(change.document.id.size());
                        ListenStep gone = std::move(step);
                        uiNanos += timer.nsecsElapsed();
                        ++calls;
                    },
                    Qt::QueuedConnection);
            });
            done = true;
        });
        ++round;
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        reader.join();
        QCoreApplication::processEvents();
        state.SetIterationTime(double(uiNanos) / 1e9);
    }
    state.counters["ui_calls_per_reset"] = double(calls) / double(state.iterations());
}

// A fixed count of RESETs: the UI thread's time is near nothing, and would
// otherwise make the run go on for ever to fill its minimum time.
constexpr int kResets = 10;
BENCHMARK(ListenResetOnStreamThread)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kResets)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ListenResetParseOnly)->Iterations(kResets)->Unit(benchmark::kMillisecond);
BENCHMARK(ListenResetOnUiThread)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kResets)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runWithRatios(
        argc, argv,
        {{"ListenResetOnUiThread/0/iterations:10/manual_time",
          "ListenResetOnStreamThread/0/iterations:10"},
         {"ListenResetOnStreamThread/0/iterations:10", "ListenResetParseOnly/iterations:10"},
         {"ListenResetOnUiThread/1/iterations:10/manual_time",
          "ListenResetOnStreamThread/1/iterations:10"}});
}
