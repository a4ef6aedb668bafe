// Where a large read's memory is freed: never on the thread that asked for
// it, whether the read was taken, cancelled on the way, or its listen let go
// of before the set arrived. Watched through the allocator's own count of
// bytes in use (with the address sanitizer), while the workers are held:
// what is still in use then has not been freed on this thread, and what goes
// once they run was freed by them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <cstddef>

#include "local_fixture.h"
#include "store/collection_reference.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace korvane::testing {

using namespace korvane::store;
using namespace korvane::testing::localstore;

namespace {

#if defined(__SANITIZE_ADDRESS__)
qint64 bytesInUse() { return qint64(__sanitizer_get_current_allocated_bytes()); }
#else
qint64 bytesInUse() { return -1; }
#endif

constexpr int kDocuments = 64;
constexpr qsizetype kTextChars = 256 * 1024;
// The read's texts as QStrings: 32 MiB, far above what else comes and goes.
constexpr qint64 kReadBytes = qint64(kDocuments) * kTextChars * 2;

// Holds every worker of the global pool until let go of.
class HeldWorkers {
public:
    HeldWorkers() : m_pool(QThreadPool::globalInstance()), m_max(m_pool->maxThreadCount()) {
        m_pool->waitForDone();
        m_pool->setMaxThreadCount(1);
        m_pool->start([this] {
            m_started.release();
            m_go.acquire();
        });
        m_started.acquire();
    }
    void letGo() {
        if (m_held) m_go.release();
        m_held = false;
        m_pool->waitForDone();
        m_pool->setMaxThreadCount(m_max);
    }
    ~HeldWorkers() { letGo(); }

private:
    QThreadPool* m_pool;
    int m_max;
    bool m_held = true;
    QSemaphore m_started, m_go;
};

class LargeReadRelease : public LocalStore {
protected:
    void SetUp() override {
        if (bytesInUse() < 0) GTEST_SKIP() << "needs the address sanitizer's allocation count";
        m_store = open();
        ASSERT_TRUE(m_store);
        const QString text(kTextChars, u'x');
        for (int i = 0; i < kDocuments; ++i)
            ASSERT_TRUE(await(m_store->add(s("c"), {{s("n"), Value(i)}, {s("t"), Value(text)}})));
        // Read once, so that the file's pages are in the store's cache before
        // anything is counted.
        ASSERT_TRUE(await(m_store->orderedRead(s("c"), s("n"))));
        settle();
    }
    void TearDown() override {
        m_store.reset();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }
    // Until the store's thread has done what it was given before, and its
    // deliveries were taken here.
    void roundTrip() { ASSERT_TRUE(await(m_store->equalityRead(s("other"), s("n"), Value(0)))); }
    // Waits, without taking any delivery, until the store's thread holds
    // the read (its texts are in memory).
    static void untilRead(qint64 before) {
        while (bytesInUse() - before < kReadBytes) QThread::yieldCurrentThread();
    }

    std::shared_ptr<Backend> m_store;
};

TEST_F(LargeReadRelease, NeverFreedOnTheThreadThatAskedForIt) {
    enum class Way { Cancelled, ListenLetGo, DocumentsDropped };
    const struct {
        const char* name;
        Way way;
    } cases[] = {
        {"a read cancelled once the store has read it", Way::Cancelled},
        {"a listen let go of before its first set arrives", Way::ListenLetGo},
        {"a taken read's documents dropped here", Way::DocumentsDropped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = bytesInUse();
        std::optional<HeldWorkers> held;
        switch (c.way) {
            case Way::Cancelled: {
                auto read = m_store->orderedRead(s("c"), s("n"));
                untilRead(before);
                held.emplace();
                read.cancel();
                roundTrip();  // the completion runs here
                break;
            }
            case Way::ListenLetGo: {
                auto listening = m_store->listen(s("c"), s("n"), ListenCallbacks{});
                untilRead(before);
                held.emplace();
                listening.reset();
                roundTrip();  // the set arrives here
                break;
            }
            case Way::DocumentsDropped: {
                auto docs = await(CollectionReference(m_store, s("c")).orderBy(s("n")));
                ASSERT_TRUE(docs.has_value());
                ASSERT_EQ(docs->size(), kDocuments);
                settle();
                held.emplace();
                docs = Documents();
                roundTrip();
                break;
            }
        }
        const qint64 whileHeld = bytesInUse();
        held->letGo();
        roundTrip();
        settle();
        const qint64 after = bytesInUse();
        EXPECT_GE(whileHeld - before, kReadBytes / 2) << "freed on this thread";
        EXPECT_LE(after - before, kReadBytes / 4) << "not freed at all";
    }
}

}  // namespace

}  // namespace korvane::testing
