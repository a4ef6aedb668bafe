#include <gtest/gtest.h>

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/owner_thread.h"
#include "core/release_on_worker.h"

using namespace korvane::core;

namespace {

// Notes the thread it ends on.
struct Probe {
    explicit Probe(std::atomic<QThread*>& endedOn) : m_endedOn(endedOn) {}
    ~Probe() { m_endedOn = QThread::currentThread(); }
    // A reference to the test's variable, which therefore has to outlive the probe.
    std::atomic<QThread*>& m_endedOn;
};

// Wherever the last owner lets go, the object ends on the thread that made
// it while that thread's event loop runs (delivered there, or dropped with
// the loop's end and freed there), and where it is let go of once the loop
// is gone.
TEST(OwnerThread, ObjectsEndOnTheThreadThatMadeThem) {
    enum class Maker { ThisThread, LoopThread };
    enum class LetGo { HereAtOnce, OnAWorker, OwnerBusyThenEnds, AfterOwnerEnded };
    const struct {
        const char* name;
        Maker maker;
        LetGo letGo;
    } cases[] = {
        {"made and let go of here", Maker::ThisThread, LetGo::HereAtOnce},
        {"made here, let go of on a worker", Maker::ThisThread, LetGo::OnAWorker},
        {"made on a loop, let go of here", Maker::LoopThread, LetGo::HereAtOnce},
        {"owner's loop ends with the delete queued", Maker::LoopThread, LetGo::OwnerBusyThenEnds},
        {"owner's loop already gone", Maker::LoopThread, LetGo::AfterOwnerEnded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Null means that the probe is still alive.
        std::atomic<QThread*> endedOn = nullptr;
        QThread loop;
        QObject onLoop;
        std::shared_ptr<Probe> probe;
        QThread* owner = QThread::currentThread();
        if (c.maker == Maker::LoopThread) {
            loop.start();
            onLoop.moveToThread(&loop);
            // The blocking call makes the probe on the loop's thread and returns after it has been
            // stored, so reading it here needs no lock.
            QMetaObject::invokeMethod(
                &onLoop, [&] { probe = ownedByThisThread(std::make_unique<Probe>(endedOn)); },
                Qt::BlockingQueuedConnection);
            owner = &loop;
        } else {
            probe = ownedByThisThread(std::make_unique<Probe>(endedOn));
        }
        ASSERT_TRUE(probe);
        ASSERT_EQ(std::get_deleter<OwnerThreadDeleter>(probe)->owner(), owner);

        QSemaphore go;
        switch (c.letGo) {
            case LetGo::HereAtOnce:
                probe.reset();
                break;
            case LetGo::OnAWorker:
                // The pointer is moved into the thread, which makes the worker's copy the last
                // owner. The join comes before the check below, so the letting go has already
                // happened by then.
                std::thread([held = std::move(probe)]() mutable { held.reset(); }).join();
                EXPECT_EQ(endedOn.load(), nullptr);  // waits for this thread's loop
                break;
            case LetGo::OwnerBusyThenEnds:
                // The call is queued to the other thread and keeps it blocked in acquire. The
                // reset and the quit that follow therefore both happen while the loop is busy, and
                // the release then lets it end with the delete still queued.
                QMetaObject::invokeMethod(&onLoop, [&] { go.acquire(); });
                probe.reset();
                loop.quit();
                go.release();
                loop.wait();
                break;
            // With the loop ended there is nothing to deliver the delete, so the expected thread
            // changes to the one that lets go.
            case LetGo::AfterOwnerEnded:
                loop.quit();
                loop.wait();
                probe.reset();
                EXPECT_EQ(endedOn.load(), QThread::currentThread());
                owner = QThread::currentThread();
                break;
        }
        // Waiting here also runs this thread's event loop, which the delete queued by the worker
        // depends on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return endedOn.load() != nullptr; }, 10000));
        EXPECT_EQ(endedOn.load(), owner);
        // A QThread must not be destroyed while it runs. For a loop that was never started or has
        // already ended, both calls do nothing.
        loop.quit();
        loop.wait();
    }
}

// Whatever holds the last reference, handing it over ends it on a worker,
// never on the thread that let go of it: a shared value, and a list of them.
TEST(ReleaseOnWorker, TheLastReferenceEndsOnAWorker) {
    std::atomic<QThread*> endedOn{nullptr};
    const auto here = QThread::currentThread();

    auto shared = std::make_shared<Probe>(endedOn);
    std::weak_ptr<Probe> watched = shared;
    releaseOnWorker(std::move(shared));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(watched.expired());
    EXPECT_NE(endedOn.load(), here);

    endedOn = nullptr;
    std::vector<std::shared_ptr<Probe>> many{std::make_shared<Probe>(endedOn)};
    releaseOnWorker(std::move(many));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_NE(endedOn.load(), nullptr);
    EXPECT_NE(endedOn.load(), here);
}

}  // namespace
