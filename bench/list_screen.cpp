// The maintenance list over the embedded store holding 10,000, 100,000 and
// 1,000,000 schedules (schedules.h; KORVANE_BENCH_QUICK leaves out the
// million), without widgets, its rows mirrored into a table model as the
// list frame does (a whole new set or search resets it; a change inserts,
// removes or changes one row):
// - opening: from the request until the rows and their search texts are in
//   the model, against the sqlite3 C API reading the same statement on a
//   fresh connection;
// - exporting the whole list to CSV, its progress heard, against writing
//   the same bytes as a save must (whole or not at all: a temporary file,
//   flushed to the disk, renamed), a plain write's time beside it;
// - a search keystroke until its filtered rows are in the model, against a
//   raw scan of the same rows' lower-cased joined texts; a key that starts
//   any store call (read or live query) fails the run;
// - a change made elsewhere (another backend on the same file, at 100,000) until its
//   row is in the model: the median and 95th percentile of the wait, and the
//   UI thread's CPU time over that wait, on the UI thread's own clock;
// - the UI thread's CPU time for a refresh (a new live query) until its set
//   is in the model;
// - resident memory of a process of its own (this program started again as
//   a child) with the list open, and after ten keys: the figure of the
//   application's own use, nothing else loaded.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/csv.h"
#include "lists/list_controller.h"
#include "lists/listed_rows.h"
#include "ratio_reporter.h"
#include "schedules.h"
#include "scratch_store.h"
#include "screens/maintenance/maintenance_controller.h"
#include "screens/maintenance/schedule_columns.h"
#include "store/local/local_backend.h"
#include "store/store_instance.h"
#include "ui/list_row_source.h"
#include "ui/row_table_model.h"

namespace {

using namespace korvane;

const QString kCollection = bench::schedulesCollection();
constexpr char kResidentChild[] = "--resident-memory-child";
constexpr char kWriterChild[] = "--writer-child";

using bench::openOrDie;
using bench::residentKiB;
using bench::schedule;
using bench::settle;

struct ShownList;
std::unique_ptr<ShownList>& current();

// Counts what the list asks of the store; everything else is the store's.
class CountingBackend final : public store::Backend {
public:
    explicit CountingBackend(std::shared_ptr<store::Backend> inner) : m_inner(std::move(inner)) {}
    int calls() const { return m_calls; }

    QFuture<store::StoreResult<QList<store::DocumentData>>> orderedRead(
        const QString& collection, const QString& field) override {
        ++m_calls;
        return m_inner->orderedRead(collection, field);
    }
    QFuture<store::StoreResult<QList<store::DocumentData>>> equalityRead(
        const QString& collection, const QString& field, const store::Value& value) override {
        ++m_calls;
        return m_inner->equalityRead(collection, field, value);
    }
    QFuture<store::StoreResult<QList<store::DocumentData>>> get(const QString& collection,
                                                                const QStringList& ids) override {
        ++m_calls;
        return m_inner->get(collection, ids);
    }
    QFuture<store::StoreResult<store::AggregateResult>> aggregate(
        const QString& collection, const store::AggregateQuery& query) override {
        ++m_calls;
        return m_inner->aggregate(collection, query);
    }
    store::Listening listen(const QString& collection, const QString& field,
                            store::ListenCallbacks callbacks) override {
        ++m_calls;
        return m_inner->listen(collection, field, std::move(callbacks));
    }
    QFuture<store::StoreResult<store::DocumentData>> create(const QString& collection,
                                                            const QString& id,
                                                            const store::Fields& fields) override {
        return m_inner->create(collection, id, fields);
    }
    QFuture<store::StoreResult<void>> update(const QString& collection, const QString& id,
                                             const store::Fields& fields,
                                             qint64 unchangedSince) override {
        return m_inner->update(collection, id, fields, unchangedSince);
    }
    QFuture<store::StoreResult<void>> remove(const QString& collection,
                                             const QString& id) override {
        return m_inner->remove(collection, id);
    }
    void close() override { m_inner->close(); }

private:
    std::shared_ptr<store::Backend> m_inner;
    int m_calls = 0;
};

// The maintenance list over the store at `path`, its first set shown in a
// table model, as the screen opens.
struct ShownList {
    std::shared_ptr<CountingBackend> backend;
    std::unique_ptr<lists::ListController> list;
    ui::RowTableModel model{int(screens::scheduleKeys().size())};
    int changes = 0;  // whole replacements so far
    int rowChanges = 0;

    explicit ShownList(const QString& path, bool open = true)
        : backend(std::make_shared<CountingBackend>(openOrDie(path))) {
        store::Firestore::installForTesting(backend);
        list = std::make_unique<lists::ListController>(
            lists::ListConfig{kCollection, QStringLiteral("maintenance_frequency"),
                              screens::scheduleKeys(), screens::scheduleHeaderRow(),
                              QStringLiteral("task_id")},
            lists::OutcomeTexts{});
        auto* l = list.get();
        QObject::connect(l, &lists::ListController::rowsChanged, l, [this] {
            ++changes;
            model.showSource(list->visibleCount(), ui::listRowSource(list.get()));
        });
        QObject::connect(l, &lists::ListController::rowAboutToBeInserted, &model,
                         &ui::RowTableModel::sourceRowAboutToBeInserted);
        QObject::connect(l, &lists::ListController::rowInserted, l, [this](int at) {
            ++rowChanges;
            model.sourceRowInserted(at);
        });
        QObject::connect(l, &lists::ListController::rowAboutToBeRemoved, &model,
                         &ui::RowTableModel::sourceRowAboutToBeRemoved);
        QObject::connect(l, &lists::ListController::rowRemoved, l, [this](int at) {
            ++rowChanges;
            model.sourceRowRemoved(at);
        });
        QObject::connect(l, &lists::ListController::rowUpdated, l, [this](int at) {
            ++rowChanges;
            model.sourceRowChanged(at);
        });
        if (open) refreshAndWait();
    }
    ~ShownList() { store::Firestore::resetForTesting(); }
    // The list over `count` schedules, opened once and kept while the
    // benchmarks use that size; the one before it goes first (at a million
    // two would not fit beside each other). drop() lets go of it.
    static ShownList& the(int count) {
        if (!current() || current()->count != count) {
            drop();
            current() = std::make_unique<ShownList>(bench::schedulesStore(count));
            current()->count = count;
        }
        return *current();
    }
    static void drop();
    int count = 0;

    void refreshAndWait() {
        list->refresh();
        while (list->isReading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (list->state() != core::ListState::Rows) {
            std::fprintf(stderr, "the list did not open: %s\n", qPrintable(list->readFailure()));
            std::abort();
        }
    }
    // One key: the rows held filtered into the model. True when it asked
    // nothing of the store.
    bool type(const QString& text) {
        const int before = backend->calls();
        list->setSearchText(text);
        return backend->calls() == before;
    }
};

std::unique_ptr<ShownList>& current() {
    static std::unique_ptr<ShownList> shown;
    return shown;
}

void ShownList::drop() {
    current().reset();
    settle();
}

// Typing a word and clearing the field (arg 0), or keystrokes that never
// extend the previous text (arg 1).
const std::vector<QStringList> kTyping{
    {QStringLiteral("p"), QStringLiteral("pu"), QStringLiteral("pum"), QStringLiteral("pump"),
     QStringLiteral("pump "), QStringLiteral("pump 4"), QString()},
    {QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("ms-4"),
     QStringLiteral("team 3"), QStringLiteral("review"), QStringLiteral("high"), QString()}};

double steadySeconds();

// The time per key until its filtered rows are in the model (the filter
// runs on the UI thread, so the longest key is the longest stall). Args: the
// typing, the number of schedules.
void KeystrokeInModel(benchmark::State& state) {
    auto& shown = ShownList::the(int(state.range(1)));
    const auto& texts = kTyping.at(size_t(state.range(0)));
    double worst = 0;
    for (auto _ : state) {
        for (const auto& text : texts) {
            const double start = steadySeconds();
            if (!shown.type(text)) {
                state.SkipWithError("a key asked the store for something");
                return;
            }
            worst = std::max(worst, steadySeconds() - start);
        }
        benchmark::DoNotOptimize(shown.model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
    state.counters["store_calls_per_key"] = 0;
    state.counters["worst_key_ms"] = worst * 1e3;
}

void RawLowerCaseScan(benchmark::State& state) {
    const int count = int(state.range(1));
    ShownList::drop();
    QStringList joined;
    joined.reserve(count + 1);
    joined.append(screens::scheduleHeaderRow().join(QString()).toLower());
    for (int i = 0; i < count; ++i) {
        const store::Fields fields = schedule(i);
        QStringList row;
        for (const auto& key : screens::scheduleKeys()) row.append(fields.value(key).displayText());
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

// Opening the list: from the request until its rows (with their search
// texts) are in the model, on a store opened afresh (untimed) each time.
void OpenUntilInModel(benchmark::State& state) {
    const int count = int(state.range(0));
    ShownList::drop();
    const QString path = bench::schedulesStore(count);
    for (auto _ : state) {
        auto shown = std::make_unique<ShownList>(path, false);
        bench::coolCaches();
        const double start = steadySeconds();
        shown->refreshAndWait();
        const double seconds = steadySeconds() - start;
        const bool whole = shown->model.rowCount() >= count;
        shown.reset();
        settle();
        if (!whole) {
            state.SkipWithError("the model lacks rows");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// Its reference: the same statement through the sqlite3 C API.
void FreshSqliteRead(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString path = bench::schedulesStore(count);
    for (auto _ : state) {
        bench::coolCaches();
        const double seconds = bench::freshSqliteRead(
            path, kCollection, QStringLiteral("maintenance_frequency"), count);
        if (seconds < 0) {
            state.SkipWithError("wrong row count");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

QString exportPath(int count) {
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/stores/export-%1.csv").arg(count);
}

// Exporting the whole list to CSV, with its progress heard as the list
// frame hears it, until the screen hears it is written. A progress that
// goes back, or ends short of every row, fails the run.
void ExportWholeList(benchmark::State& state) {
    const int count = int(state.range(0));
    auto& shown = ShownList::the(count);
    shown.type(QString());
    const QString path = exportPath(count);
    qsizetype last = -1, total = -1;
    bool backwards = false;
    int reports = 0;
    const auto heard = QObject::connect(shown.list.get(), &lists::ListController::exportProgress,
                                        shown.list.get(), [&](qsizetype written, qsizetype of) {
                                            backwards = backwards || written <= last;
                                            last = written;
                                            total = of;
                                            ++reports;
                                        });
    // Once untimed, so that every timed round replaces a file, as its
    // reference's rounds do.
    bench::waitFor(shown.list->exportTo(path));
    settle();
    for (auto _ : state) {
        last = -1;
        const double start = steadySeconds();
        const bool written = bench::waitFor(shown.list->exportTo(path));
        state.SetIterationTime(steadySeconds() - start);
        if (!written) {
            state.SkipWithError("the export failed");
            return;
        }
        if (backwards || last != total || total != count) {
            state.SkipWithError("the progress went back or ended short");
            return;
        }
        settle();
    }
    QObject::disconnect(heard);
    state.counters["progress_reports"] = double(reports) / double(state.iterations());
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
    // Where the time goes: making the document in memory on one thread,
    // saving those bytes whole (a temporary file, flushed to the disk,
    // renamed), and the export's own streaming write without the list
    // around it, each on its own here.
    QList<core::Row> rows;
    for (qsizetype i = 0; i < shown.list->visibleCount(); ++i)
        rows.append(shown.list->visibleRow(i));
    double start = steadySeconds();
    const bool streamed =
        core::saveCsvWhole(path + QStringLiteral(".whole"), rows.size(),
                           [&rows](qsizetype i) -> const core::Row& { return rows.at(i); })
            .has_value();
    state.counters["stream_ms"] = (steadySeconds() - start) * 1e3;
    start = steadySeconds();
    const QByteArray bytes = core::csvDocument(rows);
    state.counters["csv_ms"] = (steadySeconds() - start) * 1e3;
    start = steadySeconds();
    const bool saved = core::saveFileWhole(path + QStringLiteral(".whole"), bytes).has_value();
    state.counters["save_whole_ms"] = (steadySeconds() - start) * 1e3;
    QFile::remove(path + QStringLiteral(".whole"));
    if (!saved || !streamed) state.SkipWithError("cannot save");
}

// Its reference: writing the bytes of that export to a file beside it.
void WriteSameBytes(benchmark::State& state) {
    const int count = int(state.range(0));
    QFile exported(exportPath(count));
    if (!exported.open(QIODevice::ReadOnly)) {
        state.SkipWithError("run ExportWholeList first");
        return;
    }
    const QByteArray bytes = exported.readAll();
    // As the export must write them: whole or not at all, in a temporary
    // file beside the target, flushed to the disk and renamed over it.
    const QString path = exportPath(count) + QStringLiteral(".raw");
    const auto save = [&bytes, &path] {
        QSaveFile out(path);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
    };
    // Once untimed, so that every timed round replaces a file, as the
    // export's rounds do.
    save();
    double plain = 0;
    for (auto _ : state) {
        const double start = steadySeconds();
        const bool written = save();
        state.SetIterationTime(steadySeconds() - start);
        if (!written) {
            state.SkipWithError("cannot write");
            return;
        }
        // Only the write itself, into a file truncated first, for comparison.
        const double plainStart = steadySeconds();
        QFile raw(path);
        if (raw.open(QIODevice::WriteOnly | QIODevice::Truncate)) raw.write(bytes);
        raw.close();
        plain += steadySeconds() - plainStart;
    }
    state.counters["plain_write_ms"] = plain / double(state.iterations()) * 1e3;
    QFile::remove(path);
}

double uiThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One refresh (a new live query) until its set is in the model; the time
// is the UI thread's CPU time only (the store's and workers' part is not
// counted here).
void RefreshUiThread(benchmark::State& state) {
    auto& shown = ShownList::the(int(state.range(0)));
    shown.type(QStringLiteral("pump 4"));
    for (auto _ : state) {
        const double start = uiThreadSeconds();
        shown.refreshAndWait();
        state.SetIterationTime(uiThreadSeconds() - start);
    }
    shown.type(QString());
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(p * double(values.size()))));
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Another writer changes one schedule's description; the wait lasts from the
// write's commit until the list's model shows the new text. Arg 0: another
// backend on the same file, in this process; 1: another process (this
// program again), which reports when its write committed on the machine's
// steady clock. Reported: the wait's median and 95th percentile, and the UI
// thread's CPU time over it (everything the UI thread did meanwhile, the
// store's part included).
void ChangeElsewhereUntilInModel(benchmark::State& state) {
    constexpr int count = 100'000;
    auto& shown = ShownList::the(count);
    const QString path = bench::schedulesStore(count);
    auto other = openOrDie(path);
    std::vector<double> waits, uiTimes;
    int round = 0;
    const qsizetype column = screens::scheduleKeys().indexOf(QStringLiteral("description"));
    auto ids = bench::waitFor(other->orderedRead(kCollection, QStringLiteral("task_id")));
    if (!ids || ids->isEmpty()) {
        state.SkipWithError("no documents");
        return;
    }
    const bool elsewhere = state.range(0) == 1;
    if (elsewhere) other.reset();
    for (auto _ : state) {
        const QString id = ids->at((round * 7919) % ids->size()).id;
        const QString text =
            QStringLiteral("changed elsewhere %1 %2").arg(state.range(0)).arg(++round);
        const int seen = shown.rowChanges;
        const auto shows = [&] {
            if (shown.rowChanges == seen) return false;
            for (int row = 0; row < shown.model.rowCount(); ++row)
                if (shown.model.index(row, column).data().toString() == text) return true;
            return false;
        };
        double committed = 0;
        double uiStart = uiThreadSeconds();
        QProcess child;
        if (elsewhere) {
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(kWriterChild), path, id, text});
            // Its start-up is not the list's: the UI thread's clock starts
            // once the child is about to write.
            if (!child.waitForStarted(-1)) {
                state.SkipWithError("the writer did not start");
                return;
            }
            uiStart = uiThreadSeconds();
        } else {
            committed = steadySeconds();
            bench::waitFor(other->update(kCollection, id, {{QStringLiteral("description"), text}}));
        }
        while (!shows()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double shownAt = steadySeconds();
        const double ui = uiThreadSeconds() - uiStart;
        if (elsewhere) {
            child.waitForFinished(-1);
            if (std::sscanf(child.readAllStandardOutput().constData(), "%lf", &committed) != 1) {
                state.SkipWithError("the writer did not say when it wrote");
                return;
            }
        }
        waits.push_back(shownAt - committed);
        uiTimes.push_back(ui);
        state.SetIterationTime(shownAt - committed);
    }
    state.counters["wait_median_ms"] = percentile(waits, 0.5) * 1e3;
    state.counters["wait_p95_ms"] = percentile(waits, 0.95) * 1e3;
    state.counters["ui_median_ms"] = percentile(uiTimes, 0.5) * 1e3;
    state.counters["ui_max_ms"] = percentile(uiTimes, 1.0) * 1e3;
}

// The writer child's part: one update, then when it committed.
int writerChild(const QString& path, const QString& id, const QString& text) {
    auto backend = openOrDie(path);
    const auto written =
        bench::waitFor(backend->update(kCollection, id, {{QStringLiteral("description"), text}}));
    const double committed = steadySeconds();
    backend->close();
    if (!written) return 1;
    std::printf("%.9f\n", committed);
    return 0;
}

// The UI thread's part of one change of a 100,000-row live set: applying it
// to the rows and telling the model, which mirrors them. The set and the
// changes come from a live query of this benchmark's own, so that nothing
// else runs on the UI thread meanwhile. Arg 0: a row's text changes in place;
// 1: a row moves (its order key changes); 2: a row is added and another
// removed.
void ChangeAppliedUiThread(benchmark::State& state) {
    const int count = int(state.range(1));
    ShownList::drop();
    store::ListenCallbacks callbacks;
    lists::ListedRows rows(screens::scheduleHeaderRow(), screens::scheduleKeys(),
                           QStringLiteral("maintenance_frequency"));
    ui::RowTableModel model{int(screens::scheduleKeys().size())};
    const auto source = ui::listRowSource(&rows);
    QObject::connect(&rows, &lists::ListedRows::rowsChanged, &rows,
                     [&] { model.showSource(rows.visibleCount(), source); });
    QObject::connect(&rows, &lists::ListedRows::rowAboutToBeInserted, &model,
                     &ui::RowTableModel::sourceRowAboutToBeInserted);
    QObject::connect(&rows, &lists::ListedRows::rowInserted, &model,
                     &ui::RowTableModel::sourceRowInserted);
    QObject::connect(&rows, &lists::ListedRows::rowAboutToBeRemoved, &model,
                     &ui::RowTableModel::sourceRowAboutToBeRemoved);
    QObject::connect(&rows, &lists::ListedRows::rowRemoved, &model,
                     &ui::RowTableModel::sourceRowRemoved);
    QObject::connect(&rows, &lists::ListedRows::rowUpdated, &rows,
                     [&](int at) { model.sourceRowChanged(at); });
    rows.follow([&](store::ListenCallbacks given) {
        callbacks = std::move(given);
        return store::Listening();
    });
    QList<store::DocumentData> documents;
    documents.reserve(count);
    for (int i = 0; i < count; ++i)
        documents.append({QStringLiteral("doc%1").arg(i, 6, 10, QLatin1Char('0')), schedule(i)});
    std::stable_sort(documents.begin(), documents.end(), [](const auto& a, const auto& b) {
        const auto key = QStringLiteral("maintenance_frequency");
        const auto c = store::compareValues(a.fields.value(key), b.fields.value(key));
        return c != 0 ? c < 0 : a.id < b.id;
    });
    callbacks.snapshot(documents);
    while (rows.isReading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    settle();
    static const QStringList frequencies{QStringLiteral("Hourly"), QStringLiteral("Daily"),
                                         QStringLiteral("Weekly"), QStringLiteral("Monthly"),
                                         QStringLiteral("Yearly")};
    int round = 0;
    double worst = 0;
    for (auto _ : state) {
        ++round;
        const int i = (round * 7919) % count;
        store::DocumentData document{QStringLiteral("doc%1").arg(i, 6, 10, QLatin1Char('0')),
                                     schedule(i)};
        QList<store::DocumentChange> changes;
        switch (state.range(0)) {
            case 0:
                document.fields.insert(QStringLiteral("description"),
                                       QStringLiteral("changed %1").arg(round));
                changes.append({store::DocumentChange::Kind::Changed, document});
                break;
            case 1:
                document.fields.insert(QStringLiteral("maintenance_frequency"),
                                       frequencies.at(round % 5));
                changes.append({store::DocumentChange::Kind::Changed, document});
                break;
            default:
                changes.append({store::DocumentChange::Kind::Removed, {document.id, {}, 0}});
                document.id = QStringLiteral("new%1").arg(round);
                changes.append({store::DocumentChange::Kind::Added, document});
                break;
        }
        const double start = uiThreadSeconds();
        callbacks.changes(std::move(changes));
        const double spent = uiThreadSeconds() - start;
        worst = std::max(worst, spent);
        state.SetIterationTime(spent);
    }
    state.counters["worst_ms"] = worst * 1e3;
    if (model.rowCount() != rows.visibleCount()) state.SkipWithError("the model lost step");
    settle();
}

// The child's part: opens the list over the store at `path`, types ten keys,
// and prints both resident sizes in KiB.
int residentMemoryChild(const QString& path) {
    long open = 0, typed = 0;
    {
        ShownList shown(path);
        settle();
        // The store's own thread finishes its part of the opening (the ids
        // it follows) after the rows are shown: a call of its own comes
        // back once that is done.
        auto idle = shown.backend->get(kCollection, {});
        while (!idle.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settle();
        open = residentKiB();
        const QString text = QStringLiteral("pump 4 and");
        for (int key = 1; key <= text.size(); ++key) {
            if (!shown.type(text.left(key))) {
                std::fprintf(stderr, "a key asked the store for something\n");
                return 1;
            }
            settle();
            if (qEnvironmentVariableIsSet("KORVANE_BENCH_EACH_KEY"))
                std::fprintf(stderr, "key %d: %ld\n", key, residentKiB());
        }
        typed = residentKiB();
    }
    store::Firestore::resetForTesting();
    settle();
    std::printf("%ld %ld\n", open, typed);
    return 0;
}

void ResidentMemoryAfterTenKeys(benchmark::State& state) {
    ShownList::drop();
    const QString path = bench::schedulesStore(int(state.range(0)));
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

// Args: the typing, then the size; one size after the other.
void typingBySize(benchmark::internal::Benchmark* b) {
    for (int size : {10'000, 100'000, 1'000'000})
        if (size < 1'000'000 || !bench::quickRun())
            for (int typing : {0, 1}) b->Args({typing, size});
}

BENCHMARK(OpenUntilInModel)
    ->Apply(bench::scheduleSizes)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FreshSqliteRead)
    ->Apply(bench::scheduleSizes)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(KeystrokeInModel)->Apply(typingBySize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawLowerCaseScan)->Apply(typingBySize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportWholeList)
    ->Apply(bench::scheduleSizes)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WriteSameBytes)
    ->Apply(bench::scheduleSizes)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshUiThread)
    ->Apply(bench::scheduleSizes)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ChangeElsewhereUntilInModel)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ChangeAppliedUiThread)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int size : {100'000, 1'000'000})
            if (size < 1'000'000 || !bench::quickRun())
                for (int kind : {0, 1, 2}) b->Args({kind, size});
    })
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ResidentMemoryAfterTenKeys)
    ->Apply(bench::scheduleSizes)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // delivers the store's calls
    if (argc == 5 && qstrcmp(argv[1], kWriterChild) == 0)
        return writerChild(QFile::decodeName(argv[2]), QString::fromUtf8(argv[3]),
                           QString::fromUtf8(argv[4]));
    if (argc == 3 && qstrcmp(argv[1], kResidentChild) == 0)
        return residentMemoryChild(QFile::decodeName(argv[2]));
    // The goals: opening ≤ 1.5× the C API's read, a keystroke ≤ 2× the raw
    // scan, the export ≤ 2× writing its bytes.
    std::vector<RatioReporter::Pair> pairs;
    for (const std::string size : {"10000", "100000", "1000000"}) {
        const std::string fixed = "/" + size + "/iterations:3/manual_time";
        pairs.push_back({"OpenUntilInModel" + fixed, "FreshSqliteRead" + fixed});
        for (const std::string typing : {"0", "1"})
            pairs.push_back({"KeystrokeInModel/" + typing + "/" + size + "/real_time",
                             "RawLowerCaseScan/" + typing + "/" + size + "/real_time"});
        pairs.push_back({"ExportWholeList" + fixed, "WriteSameBytes" + fixed});
    }
    const int ran = runWithRatios(argc, argv, std::move(pairs));
    ShownList::drop();  // before the application object goes
    return ran;
}
