// The maintenance list over the embedded store holding 100,000 schedules,
// without widgets:
// - a search keystroke until the read it starts has landed and its filtered
//   rows are in the table model (the filter of the rows already shown goes
//   into the model at once, as the screen shows it meanwhile);
// - a raw scan of the same rows' lower-cased joined texts, the filter's work
//   alone without any read, for scale;
// - the UI thread's CPU time for one landed read (rows, filter, freeing the
//   previous read), measured on the UI thread's own clock;
// - resident memory of a process of its own (this program started again as
//   a child) with the list open, and after ten keys each landing before the
//   next: the figure of the application's own use, nothing else loaded.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThreadPool>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "lists/list_controller.h"
#include "ratio_reporter.h"
#include "scratch_store.h"
#include "screens/maintenance/maintenance_controller.h"
#include "screens/maintenance/schedule_columns.h"
#include "store/store_instance.h"
#include "store/local/local_backend.h"
#include "ui/row_table_model.h"

namespace {

using namespace korvane;

constexpr int kDocuments = 100'000;
const QString kCollection = QStringLiteral("maintenance");
constexpr char kResidentChild[] = "--resident-memory-child";

store::Fields schedule(int i) {
    static const QStringList frequencies{QStringLiteral("Hourly"), QStringLiteral("Daily"),
                                         QStringLiteral("Weekly"), QStringLiteral("Monthly"),
                                         QStringLiteral("Yearly")};
    static const QStringList priorities{QStringLiteral("High"), QStringLiteral("Medium"),
                                        QStringLiteral("Low")};
    static const QStringList statuses{QStringLiteral("Started"), QStringLiteral("Stopped"),
                                      QStringLiteral("Completed"), QStringLiteral("Ongoing"),
                                      QStringLiteral("In Review")};
    store::Fields f;
    f.insert(QStringLiteral("task_id"), QStringLiteral("MS-%1").arg(i));
    f.insert(QStringLiteral("maintenance_frequency"), frequencies.at(i % 5));
    f.insert(QStringLiteral("responsible_parties"),
             QStringLiteral("Facilities team %1").arg(i % 17));
    f.insert(QStringLiteral("priority"), priorities.at(i % 3));
    f.insert(QStringLiteral("required_resources"), qint64(i % 4 + 1));
    f.insert(QStringLiteral("status"), statuses.at(i % 5));
    f.insert(
        QStringLiteral("description"),
        QStringLiteral("Check pump %1 and log the pressure of circuit %2").arg(i % 97).arg(i % 13));
    return f;
}

QString schedulesStore() {
    return bench::filledStore(QStringLiteral("schedules.db"), kCollection, kDocuments, schedule);
}

// The maintenance list over the store at `path`, its first read shown in a
// table model, as the screen opens.
struct ShownList {
    std::unique_ptr<lists::ListController> list;
    ui::RowTableModel model{int(screens::scheduleKeys().size())};
    int changes = 0;  // rowsChanged so far

    explicit ShownList(const QString& path) {
        auto backend = store::openLocalBackend(path);
        if (!backend) {
            std::fprintf(stderr, "%s\n", qPrintable(backend.error().text()));
            std::abort();
        }
        store::Firestore::installForTesting(*backend);
        list = std::make_unique<lists::ListController>(
            lists::ListConfig{kCollection, QStringLiteral("maintenance_frequency"),
                              screens::scheduleKeys(),
                              screens::scheduleHeaderRow(),
                              QStringLiteral("task_id")},
            lists::OutcomeTexts{});
        QObject::connect(list.get(), &lists::ListController::rowsChanged, list.get(),
                         [this] { ++changes; });
        const int before = changes;
        list->refresh();
        waitForChangeAfter(before);
        model.setRows(list->visibleRows());
    }
    // Never destroyed: it would outlive the application object.
    static ShownList& the() {
        static auto* shown = new ShownList(schedulesStore());
        return *shown;
    }

    void waitForChangeAfter(int seen) {
        while (changes == seen) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (list->state() != core::ListState::Rows) {
            std::fprintf(stderr, "the read failed\n");
            std::abort();
        }
    }
    // One key: the rows on display filtered at once, then the read the key
    // starts, until its rows are shown.
    void type(const QString& text) {
        list->setSearchText(text);  // filters (one change) and starts the read
        model.setRows(list->visibleRows());
        waitForChangeAfter(changes);
        model.setRows(list->visibleRows());
    }
    void refreshAndWait() {
        const int before = changes;
        list->refresh();
        waitForChangeAfter(before);
        model.setRows(list->visibleRows());
    }
};

// Typing a word and clearing the field (arg 0), or keystrokes that never
// extend the previous text (arg 1).
const std::vector<QStringList> kTyping{
    {QStringLiteral("p"), QStringLiteral("pu"), QStringLiteral("pum"), QStringLiteral("pump"),
     QStringLiteral("pump "), QStringLiteral("pump 4"), QString()},
    {QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("ms-4"),
     QStringLiteral("team 3"), QStringLiteral("review"), QStringLiteral("high"), QString()}};

// The time per key, up to the rows of its read on display.
void KeystrokeToLandedRows(benchmark::State& state) {
    auto& shown = ShownList::the();
    const auto& texts = kTyping.at(size_t(state.range(0)));
    for (auto _ : state) {
        for (const auto& text : texts) shown.type(text);
        benchmark::DoNotOptimize(shown.model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}

void RawLowerCaseScan(benchmark::State& state) {
    QStringList joined;
    joined.reserve(kDocuments + 1);
    joined.append(screens::scheduleHeaderRow().join(QString()).toLower());
    for (int i = 0; i < kDocuments; ++i) {
        const store::Fields fields = schedule(i);
        QStringList row;
        for (const auto& key : screens::scheduleKeys())
            row.append(fields.value(key).displayText());
        joined.append(row.join(QString()).toLower());
    }
    const auto& texts = kTyping.at(size_t(state.range(0)));
    for (auto _ : state) {
        for (const auto& text : texts) {
            const QString needle = text.toLower();
            std::vector<qsizetype> kept;
            for (qsizetype i = 0; i < joined.size(); ++i)
                if (joined.at(i).contains(needle)) kept.push_back(i);
            benchmark::DoNotOptimize(kept.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}

double uiThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One refresh until its rows are on display; the time is the UI thread's CPU
// time only (the workers' part is not counted here).
void LandedReadUiThread(benchmark::State& state) {
    auto& shown = ShownList::the();
    shown.type(QStringLiteral("pump 4"));
    for (auto _ : state) {
        const double start = uiThreadSeconds();
        shown.refreshAndWait();
        state.SetIterationTime(uiThreadSeconds() - start);
    }
    shown.type(QString());
}

long residentKiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const auto fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Lets the workers finish what they were given (building rows, freeing the
// previous read) and the UI thread take in what they delivered.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

// The child's part: opens the list over the store at `path`, types ten keys,
// and prints both resident sizes in KiB.
int residentMemoryChild(const QString& path) {
    long open = 0, typed = 0;
    {
        ShownList shown(path);
        settle();
        open = residentKiB();
        const QString text = QStringLiteral("pump 4 and");
        for (int key = 1; key <= text.size(); ++key) shown.type(text.left(key));
        settle();
        typed = residentKiB();
    }
    store::Firestore::resetForTesting();
    settle();
    std::printf("%ld %ld\n", open, typed);
    return 0;
}

void ResidentMemoryAfterTenKeys(benchmark::State& state) {
    const QString path = schedulesStore();
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kResidentChild), path});
        long open = 0, typed = 0;
        if (!child.waitForFinished(-1) || child.exitCode() != 0 ||
            std::sscanf(child.readAllStandardOutput().constData(), "%ld %ld", &open, &typed) != 2) {
            state.SkipWithError("the measuring child failed");
            return;
        }
        state.counters["open_MiB"] = double(open) / 1024;
        state.counters["after_ten_keys_MiB"] = double(typed) / 1024;
        state.counters["growth_MiB"] = double(typed - open) / 1024;
    }
}

BENCHMARK(KeystrokeToLandedRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawLowerCaseScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LandedReadUiThread)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ResidentMemoryAfterTenKeys)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // delivers the reads' completions
    if (argc == 3 && qstrcmp(argv[1], kResidentChild) == 0)
        return residentMemoryChild(QFile::decodeName(argv[2]));
    // No ratio: a keystroke here includes a whole read, which the scan has not.
    return runWithRatios(argc, argv, {});
}
