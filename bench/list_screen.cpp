// The maintenance list with 100,000 documents, without widgets:
// - a search keystroke until the filtered rows are in the table model,
//   against a raw scan of the same rows' lower-cased joined texts;
// - the UI thread's CPU time for one landed read (rows, filter, freeing the
//   previous read), measured on the UI thread's own clock.
// Reads are answered the way the embedded store answers them: documents made
// on a worker, the completion delivered on the UI thread.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <memory>
#include <vector>

#include "lists/list_controller.h"
#include "ratio_reporter.h"
#include "screens/maintenance/maintenance_controller.h"
#include "screens/maintenance/schedule_columns.h"
#include "store/store_instance.h"
#include "ui/row_table_model.h"

namespace {

using namespace korvane;
using store::DocumentData;
using store::StoreResult;

constexpr int kDocuments = 100'000;

QList<DocumentData> maintenanceDocuments() {
    static const QStringList frequencies{QStringLiteral("Hourly"), QStringLiteral("Daily"),
                                         QStringLiteral("Weekly"), QStringLiteral("Monthly"),
                                         QStringLiteral("Yearly")};
    static const QStringList priorities{QStringLiteral("High"), QStringLiteral("Medium"),
                                        QStringLiteral("Low")};
    static const QStringList statuses{QStringLiteral("Started"), QStringLiteral("Stopped"),
                                      QStringLiteral("Completed"), QStringLiteral("Ongoing"),
                                      QStringLiteral("In Review")};
    QList<DocumentData> documents;
    documents.reserve(kDocuments);
    for (int i = 0; i < kDocuments; ++i) {
        store::Fields f;
        f.insert(QStringLiteral("task_id"), QStringLiteral("MS-%1").arg(i));
        f.insert(QStringLiteral("maintenance_frequency"), frequencies.at(i % 5));
        f.insert(QStringLiteral("responsible_parties"),
                 QStringLiteral("Facilities team %1").arg(i % 17));
        f.insert(QStringLiteral("priority"), priorities.at(i % 3));
        f.insert(QStringLiteral("required_resources"),
                 QStringLiteral("Pump seals, filters, %1 technicians").arg(i % 4 + 1));
        f.insert(QStringLiteral("status"), statuses.at(i % 5));
        f.insert(QStringLiteral("description"),
                 QStringLiteral("Check pump %1 and log the pressure of circuit %2")
                     .arg(i % 97)
                     .arg(i % 13));
        documents.append({core::newDocumentId(), std::move(f)});
    }
    return documents;
}

// Ordered reads only. Each read makes fresh documents on a worker (as the
// store decodes them) and completes on the UI thread; while held, reads stay
// unanswered.
class BenchBackend : public store::Backend {
public:
    bool held = false;
    int answered = 0;  // reads completed on the UI thread

    QFuture<StoreResult<QList<DocumentData>>> orderedRead(const QString&, const QString&) override {
        auto promise = std::make_shared<Promise>();
        promise->start();
        auto future = promise->future();
        if (held)
            m_held.push_back(promise);
        else
            answer(promise);
        return future;
    }
    // Answers the held reads and every later one.
    void resume() {
        held = false;
        for (auto& promise : std::exchange(m_held, {})) answer(promise);
    }
    QFuture<StoreResult<QList<DocumentData>>> equalityRead(const QString&, const QString&,
                                                           const store::Value&) override {
        return unsupported<QList<DocumentData>>();
    }
    QFuture<StoreResult<DocumentData>> create(const QString&, const QString&,
                                              const store::Fields&) override {
        return unsupported<DocumentData>();
    }
    QFuture<StoreResult<void>> update(const QString&, const QString&,
                                      const store::Fields&) override {
        return unsupported<void>();
    }
    QFuture<StoreResult<void>> remove(const QString&, const QString&) override {
        return unsupported<void>();
    }

private:
    using Promise = QPromise<StoreResult<QList<DocumentData>>>;
    void answer(const std::shared_ptr<Promise>& promise) {
        QThreadPool::globalInstance()->start([promise, home = &m_home, answered = &answered] {
            auto documents = std::make_shared<QList<DocumentData>>(maintenanceDocuments());
            QMetaObject::invokeMethod(
                home,
                [promise, documents, answered] {
                    ++*answered;
                    promise->addResult(std::move(*documents));
                    promise->finish();
                },
                Qt::QueuedConnection);
        });
    }

    template <typename T>
    static QFuture<StoreResult<T>> unsupported() {
        return QtFuture::makeReadyFuture<StoreResult<T>>(
            store::storeError(store::StatusCode::Unimplemented, QStringLiteral("bench")));
    }
    QObject m_home;
    std::vector<std::shared_ptr<Promise>> m_held;
};

double uiThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A maintenance list with its first read shown; one for the whole run (the
// documents on display keep the store alive).
struct ShownList {
    std::shared_ptr<BenchBackend> backend = std::make_shared<BenchBackend>();
    std::unique_ptr<lists::ListController> list;
    int landed = 0;

    ShownList() {
        store::Firestore::installForTesting(backend);
        list = std::make_unique<lists::ListController>(
            lists::ListConfig{QStringLiteral("maintenance"),
                              QStringLiteral("maintenance_frequency"), screens::scheduleKeys(),
                              screens::scheduleHeaderRow(), QStringLiteral("task_id")},
            lists::OutcomeTexts{});
        QObject::connect(list.get(), &lists::ListController::rowsChanged, list.get(), [this] {
            if (list->state() == core::ListState::Rows) ++landed;
        });
        readAndWait();
    }
    // Never destroyed: it outlives the application object otherwise.
    static ShownList& the() {
        static auto* shown = new ShownList;
        return *shown;
    }
    void readAndWait() {
        const int before = landed;
        list->refresh();
        while (landed == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

long residentKiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const auto fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Waits until nothing is left to do: reads answered, the workers' freeing
// done, and the freed memory handed back (two seconds after the last free).
void settle(bool memoryBack = true) {
    for (int round = 0; round < (memoryBack ? 2 : 1); ++round) {
        for (int i = 0; i < 3; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
        if (memoryBack) QThread::msleep(2500);
    }
}

// Resident memory with the list open, and after ten keys typed with each
// key's read landing before the next: typing must not make the process grow.
void ResidentMemoryAfterTenKeys(benchmark::State& state) {
    auto& shown = ShownList::the();
    const QString typed = QStringLiteral("pump 4 and");
    for (auto _ : state) {
        shown.list->setSearchText(QString());
        shown.readAndWait();
        settle();
        const long open = residentKiB();
        for (int key = 1; key <= typed.size(); ++key) {
            const int before = shown.backend->answered;
            shown.list->setSearchText(typed.left(key));
            while (shown.backend->answered == before)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            settle(false);  // the next key comes before memory would go back
        }
        settle();
        const long typedKiB = residentKiB();
        state.counters["open_MiB"] = double(open) / 1024;
        state.counters["after_ten_keys_MiB"] = double(typedKiB) / 1024;
        state.counters["growth_MiB"] = double(typedKiB - open) / 1024;
    }
}

// Typing a word and clearing the field (arg 0), or keystrokes that never
// extend the previous text (arg 1).
const std::vector<QStringList> kTyping{
    {QStringLiteral("p"), QStringLiteral("pu"), QStringLiteral("pum"), QStringLiteral("pump"),
     QStringLiteral("pump "), QStringLiteral("pump 4"), QString()},
    {QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("ms-4"),
     QStringLiteral("team 3"), QStringLiteral("review"), QStringLiteral("high"), QString()}};

void KeystrokeToFilteredModel(benchmark::State& state) {
    auto& shown = ShownList::the();
    shown.backend->held = true;  // the reads a keystroke starts land after the runs
    ui::RowTableModel model(int(screens::scheduleKeys().size()));
    const auto& texts = kTyping.at(size_t(state.range(0)));
    for (auto _ : state) {
        for (const auto& text : texts) {
            shown.list->setSearchText(text);
            model.setRows(shown.list->visibleRows());
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
    shown.backend->resume();
    shown.readAndWait();
}

void RawLowerCaseScan(benchmark::State& state) {
    QStringList joined;
    const QList<DocumentData> documents = maintenanceDocuments();
    joined.reserve(documents.size() + 1);
    joined.append(screens::scheduleHeaderRow().join(QString()).toLower());
    for (const auto& d : documents) {
        QStringList row;
        for (const auto& key : screens::scheduleKeys())
            row.append(d.fields.value(key).displayText());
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

// One refresh until its rows are on display; the time is the UI thread's CPU
// time only (the worker's part is not counted here).
void LandedReadUiThread(benchmark::State& state) {
    auto& shown = ShownList::the();
    shown.list->setSearchText(QStringLiteral("pump 4"));
    for (auto _ : state) {
        const double start = uiThreadSeconds();
        shown.readAndWait();
        state.SetIterationTime(uiThreadSeconds() - start);
    }
}

BENCHMARK(KeystrokeToFilteredModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RawLowerCaseScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LandedReadUiThread)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ResidentMemoryAfterTenKeys)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // delivers the reads' completions
    return runWithRatios(argc, argv,
                         {{"KeystrokeToFilteredModel/0", "RawLowerCaseScan/0"},
                          {"KeystrokeToFilteredModel/1", "RawLowerCaseScan/1"}});
}
