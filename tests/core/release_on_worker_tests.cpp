#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <vector>

#include "core/release_on_worker.h"

using namespace korvane::core;

namespace {

// Notes the thread its last copy ends on.
struct Probe {
    explicit Probe(std::atomic<QThread*>& endedOn) : m_endedOn(endedOn) {}
    ~Probe() { m_endedOn = QThread::currentThread(); }
    std::atomic<QThread*>& m_endedOn;
};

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
