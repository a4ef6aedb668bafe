// Opening the maintenance list over the embedded store at 100,000 and
// 1,000,000 schedules (seven fields each), without widgets, its rows
// mirrored into a table model as the list frame does:
// - open: from the request (a new live query on a fresh connection) until
//   the rows and their search texts are in the model, against the sqlite3 C
//   API on a fresh connection stepping through the store's own ordered
//   statement and fetching both columns;
// - resident memory of a process of its own after opening, and after ten
//   keys;
// - a keystroke on the open list until its filtered rows are in the model
//   (all of it on the UI thread: the longest is a stall), against a raw
//   lower-case scan of the same joined texts;
// - the UI thread's CPU time while a list opens (landing the set and filling
//   the model).
// The store files are kept in /dev/shm/korvane-list-open (made once, through
// the store): filling a million schedules takes minutes.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "fresh_sqlite_read.h"
#include "lists/list_controller.h"
#include "ratio_reporter.h"
#include "schedule_shape.h"
#include "scratch_store.h"
#include "screens/maintenance/schedule_columns.h"
#include "store/local/local_backend.h"
#include "store/store_instance.h"
#include "ui/row_table_model.h"

namespace {

using namespace korvane;
using bench::openOrDie;
using bench::residentKiB;
using bench::settle;
using Clock = std::chrono::steady_clock;

const QString kCollection = QStringLiteral("maintenance");
const QString kOrderKey = QStringLiteral("maintenance_frequency");
constexpr char kResidentChild[] = "--resident-open-child";

// The store of `count` schedules, filled the first time.
QString schedulesStore(int count) {
    const QString dir = QStringLiteral("/dev/shm/korvane-list-open");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/schedules-%1.db").arg(count);
    const QString done = path + QStringLiteral(".filled");
    if (QFile::exists(done)) return path;
    QFile::remove(path);
    {
        auto backend = openOrDie(path);
        constexpr int batch = 2000;
        for (int start = 0; start < count; start += batch) {
            QList<QFuture<store::StoreResult<store::DocumentData>>> adds;
            for (int i = start; i < std::min(count, start + batch); ++i)
                adds << backend->create(kCollection,
                                        QStringLiteral("s%1").arg(i, 7, 10, QLatin1Char('0')),
                                        bench::schedule(i));
            for (auto& added : adds)
                if (!bench::waitFor(added)) std::abort();
        }
        backend->close();
    }
    QFile(done).open(QIODevice::WriteOnly);
    return path;
}

// The list screen's controller and its model, as the list frame mirrors them.
struct ShownList {
    std::unique_ptr<lists::ListController> list;
    ui::RowTableModel model{int(screens::scheduleKeys().size())};

    explicit ShownList(std::shared_ptr<store::Backend> backend) {
        store::Firestore::installForTesting(std::move(backend));
        list = std::make_unique<lists::ListController>(
            lists::ListConfig{kCollection, kOrderKey, screens::scheduleKeys(),
                              screens::scheduleHeaderRow(), QStringLiteral("task_id")},
            lists::OutcomeTexts{});
        auto* l = list.get();
        QObject::connect(l, &lists::ListController::rowsChanged, l, [this] {
            model.fillRows(list->visibleCount(),
                           [this](qsizetype i) -> const core::Row& { return list->visibleRow(i); });
        });
    }
    // Opens the list and waits until its rows are in the model.
    void open() {
        list->refresh();
        while (list->isReading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (list->state() != core::ListState::Rows) {
            std::fprintf(stderr, "the list did not open: %s\n", qPrintable(list->readFailure()));
            std::abort();
        }
    }
};

void ListOpenUntilInModel(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString path = schedulesStore(count);
    for (auto _ : state) {
        ShownList shown(openOrDie(path));
        const auto started = Clock::now();
        shown.open();
        const auto ended = Clock::now();
        if (shown.model.rowCount() != count + 1) {
            state.SkipWithError("wrong row count");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(ended - started).count());
        shown.list.reset();
        store::Firestore::resetForTesting();
        settle();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void SqliteFreshRead(benchmark::State& state) {
    const int count = int(state.range(0));
    const QByteArray file = QFile::encodeName(schedulesStore(count));
    bench::timeFreshSqliteReads(state, file, kCollection.toUtf8(), kOrderKey.toUtf8(), count);
}

// Typing a word and clearing the field, as in the list screen benchmark.
const QStringList kWord{QStringLiteral("p"),
                        QStringLiteral("pu"),
                        QStringLiteral("pum"),
                        QStringLiteral("pump"),
                        QStringLiteral("pump "),
                        QStringLiteral("pump 4"),
                        QString()};

double uiThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void KeystrokeInModel(benchmark::State& state) {
    const int count = int(state.range(0));
    ShownList shown(openOrDie(schedulesStore(count)));
    shown.open();
    settle();
    double worst = 0;
    for (auto _ : state) {
        for (const auto& text : kWord) {
            const auto started = Clock::now();
            shown.list->setSearchText(text);
            worst = std::max(worst, std::chrono::duration<double>(Clock::now() - started).count());
        }
        benchmark::DoNotOptimize(shown.model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kWord.size());
    state.counters["worst_key_ms"] = worst * 1e3;
    shown.list.reset();
    store::Firestore::resetForTesting();
    settle();
}

void RawLowerCaseScan(benchmark::State& state) {
    const int count = int(state.range(0));
    QStringList joined;
    joined.reserve(count + 1);
    joined.append(screens::scheduleHeaderRow().join(QString()).toLower());
    for (int i = 0; i < count; ++i) {
        const store::Fields fields = bench::schedule(i);
        QString row;
        for (const auto& key : screens::scheduleKeys()) row.append(fields.value(key).displayText());
        joined.append(row.toLower());
    }
    for (auto _ : state) {
        for (const auto& text : kWord) {
            const QString needle = text.toLower();
            std::vector<qsizetype> kept;
            for (qsizetype i = 0; i < joined.size(); ++i)
                if (joined.at(i).contains(needle)) kept.push_back(i);
            benchmark::DoNotOptimize(kept.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kWord.size());
}

// The UI thread's CPU time from the request until the rows are in the model.
void OpenUiThread(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString path = schedulesStore(count);
    for (auto _ : state) {
        ShownList shown(openOrDie(path));
        const double started = uiThreadSeconds();
        shown.open();
        state.SetIterationTime(uiThreadSeconds() - started);
        shown.list.reset();
        store::Firestore::resetForTesting();
        settle();
    }
}

int residentChild(const QString& path) {
    long opened = 0, typed = 0;
    {
        ShownList shown(openOrDie(path));
        shown.open();
        settle();
        opened = residentKiB();
        const QString text = QStringLiteral("pump 4 and");
        for (int key = 1; key <= text.size(); ++key) {
            shown.list->setSearchText(text.left(key));
            settle();
        }
        typed = residentKiB();
    }
    std::printf("%ld %ld\n", opened, typed);
    std::fflush(stdout);
    std::_Exit(0);  // the list's teardown is not measured
}

void ResidentAfterOpening(benchmark::State& state) {
    const QString path = schedulesStore(int(state.range(0)));
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kResidentChild), path});
        long opened = 0, typed = 0;
        if (!child.waitForFinished(-1) || child.exitCode() != 0 ||
            std::sscanf(child.readAllStandardOutput().constData(), "%ld %ld", &opened, &typed) !=
                2) {
            state.SkipWithError("the measuring child failed");
            return;
        }
        state.counters["open_MiB"] = double(opened) / 1024;
        state.counters["after_ten_keys_MiB"] = double(typed) / 1024;
        state.counters["growth_pct"] = 100.0 * double(typed - opened) / double(opened);
    }
}

BENCHMARK(ListOpenUntilInModel)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteFreshRead)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(KeystrokeInModel)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(RawLowerCaseScan)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(OpenUiThread)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ResidentAfterOpening)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kResidentChild) == 0)
        return residentChild(QFile::decodeName(argv[2]));
    return runWithRatios(argc, argv,
                         {{"ListOpenUntilInModel/100000/iterations:3/manual_time",
                           "SqliteFreshRead/100000/iterations:3/manual_time"},
                          {"ListOpenUntilInModel/1000000/iterations:3/manual_time",
                           "SqliteFreshRead/1000000/iterations:3/manual_time"}});
}
