// The Firestore client when its server dies or freezes. Each test runs its
// own emulator, so the shared one stays untouched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryFile>
#include <QThread>

#include "conformance.h"
#include "emulator_backend.h"

namespace korvane::testing {
namespace {

using namespace korvane::store;

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

template <typename T>
StatusCode codeOf(const StoreResult<T>& r) {
    return r ? StatusCode::Ok : r.error().code;
}

// Lets the event loop (and the sockets) turn for a while without a result to wait for.
void settle(int ms) {
    const QDeadlineTimer until(ms);
    while (!until.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class FirestoreFaults : public ::testing::Test {
protected:
    void SetUp() override {
        const QString error = m_server.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // A recovered server must answer the next call within this deadline.
        m_backend = emulatorBackend(m_server, 1000);
        ASSERT_TRUE(m_backend);
        ASSERT_EQ(codeOf(await(m_backend->add(m_collection, {{s("n"), Value(1)}}))),
                  StatusCode::Ok);
    }

    // Restarts the killed server on its port; the next call must succeed.
    void expectRecovery() {
        const QString error = m_server.restart();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const auto added = await(m_backend->add(m_collection, {{s("n"), Value(2)}}));
        EXPECT_EQ(codeOf(added), StatusCode::Ok)
            << (added ? "" : added.error().text().toStdString());
        const auto read = await(m_backend->orderedRead(m_collection, s("n")));
        ASSERT_EQ(codeOf(read), StatusCode::Ok) << (read ? "" : read.error().text().toStdString());
        EXPECT_EQ(read->size(), 1);  // the emulator keeps its data in memory only
    }

    FirestoreEmulator m_server;
    std::shared_ptr<Backend> m_backend;
    const QString m_collection = s("faults");
};

TEST_F(FirestoreFaults, KilledBetweenCallsGivesUnavailableUntilRestarted) {
    m_server.kill();
    // Several calls while it is down: every one fails as a value, none hangs.
    EXPECT_EQ(codeOf(await(m_backend->add(m_collection, {{s("n"), Value(2)}}))),
              StatusCode::Unavailable);
    EXPECT_EQ(codeOf(await(m_backend->orderedRead(m_collection, s("n")))), StatusCode::Unavailable);
    EXPECT_EQ(codeOf(await(m_backend->equalityRead(m_collection, s("n"), Value(1)))),
              StatusCode::Unavailable);
    expectRecovery();
}

TEST_F(FirestoreFaults, KilledDuringCallsGivesUnavailable) {
    // Frozen first, so the calls are surely in flight when it dies.
    m_server.freeze();
    auto read = m_backend->orderedRead(m_collection, s("n"));
    auto write = m_backend->update(m_collection, s("missing"), {{s("n"), Value(3)}});
    settle(200);
    ASSERT_FALSE(read.isFinished());
    m_server.kill();
    EXPECT_EQ(codeOf(await(read)), StatusCode::Unavailable);
    EXPECT_EQ(codeOf(await(write)), StatusCode::Unavailable);
    expectRecovery();
}

TEST_F(FirestoreFaults, FrozenServerGivesDeadlineExceeded) {
    auto backend = emulatorBackend(m_server, 300);
    ASSERT_TRUE(backend);
    m_server.freeze();
    EXPECT_EQ(codeOf(await(backend->orderedRead(m_collection, s("n")))),
              StatusCode::DeadlineExceeded);
    EXPECT_EQ(codeOf(await(backend->add(m_collection, {{s("n"), Value(4)}}))),
              StatusCode::DeadlineExceeded);
    m_server.thaw();
    const auto read = await(backend->orderedRead(m_collection, s("n")));
    ASSERT_EQ(codeOf(read), StatusCode::Ok) << read.error().text().toStdString();
}

// Captures what the process writes to standard error while alive.
class StderrCapture {
public:
    StderrCapture() {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QStringList lines() {
        restore();
        QFile f(m_file.fileName());
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    void restore() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

TEST_F(FirestoreFaults, FailedCallsAreReportedWithoutTheirValues) {
    const auto added =
        await(m_backend->add(s("usermanagement"), {{s("fullName"), Value(s("jo"))}}));
    ASSERT_TRUE(added.has_value());
    m_server.kill();
    const QString secret = s("$argon2id$v=19$m=65536,t=2,p=1$not-for-logs");
    QStringList report;
    {
        StderrCapture capture;
        EXPECT_FALSE(await(m_backend->add(s("usermanagement"), {{s("password"), Value(secret)}}))
                         .has_value());
        EXPECT_FALSE(await(m_backend->update(s("usermanagement"), added->id,
                                             {{s("password"), Value(secret)}}))
                         .has_value());
        EXPECT_FALSE(await(m_backend->remove(s("usermanagement"), added->id)).has_value());
        EXPECT_FALSE(await(m_backend->orderedRead(s("usermanagement"), s("fullName"))).has_value());
        report = capture.lines().filter(s("Firestore "));
    }
    ASSERT_EQ(report.size(), 4) << report.join(s("\n")).toStdString();  // one line each
    const char* const operations[] = {"add", "update", "delete", "read"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(report[i].toStdString());
        EXPECT_TRUE(report[i].contains(s(operations[i])));
        EXPECT_TRUE(report[i].contains(s("usermanagement")));
        EXPECT_TRUE(report[i].contains(s("UNAVAILABLE")));
        EXPECT_FALSE(report[i].contains(s("not-for-logs")));
        EXPECT_FALSE(report[i].contains(s("password")));
    }
}

}  // namespace
}  // namespace korvane::testing
