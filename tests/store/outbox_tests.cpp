// The process's outbox: which failures wait, the resend, the order of writes
// to one document, and the file that carries them over a restart.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/document_id.h"
#include "store/outbox.h"
#include "store/store_instance.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"

using namespace korvane::store;
using korvane::testing::FakeBackend;
using Op = FakeBackend::Op;
using State = SendOutcome::State;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QString kItems = s("inventory");

OutboxWrite createOf(const QString& id, const Fields& fields) {
    return {OutboxWrite::Kind::Create, kItems, id, fields, s("Item added successfully"),
            s("Failed to add item: ")};
}

// The writes the outbox's file holds, read as another program would.
int rowsIn(const QString& path) {
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM waiting", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            rows = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

SendOutcome sent(QFuture<SendOutcome> future) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }));
    return future.result();
}

class OutboxTest : public ::testing::Test {
protected:
    void SetUp() override { install(FakeBackend::make()); }
    void TearDown() override { Firestore::resetForTesting(); }

    // A store of its own, and an empty outbox with short pauses.
    void install(std::shared_ptr<FakeBackend> backend) {
        m_backend = std::move(backend);
        Firestore::installForTesting(m_backend);
        Outbox::instance().setRetryDelays(std::chrono::milliseconds(5),
                                          std::chrono::milliseconds(20));
    }

    std::shared_ptr<FakeBackend> m_backend;
};

// A failure that may pass waits and is sent again; any other is a failure
// at once, and nothing of it is kept.
TEST_F(OutboxTest, TransientFailuresWaitAndOthersFailAtOnce) {
    Outbox::instance().setRetryDelays(std::chrono::minutes(1), std::chrono::minutes(1));
    const struct {
        StatusCode code;
        State state;
    } cases[] = {
        {StatusCode::Unavailable, State::Waiting},
        {StatusCode::DeadlineExceeded, State::Waiting},
        {StatusCode::Aborted, State::Waiting},
        {StatusCode::Internal, State::Waiting},
        {StatusCode::Unknown, State::Waiting},
        {StatusCode::PermissionDenied, State::Failed},
        {StatusCode::InvalidArgument, State::Failed},
        {StatusCode::ResourceExhausted, State::Failed},
        {StatusCode::Unauthenticated, State::Failed},
    };
    qsizetype waiting = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(statusName(c.code).toStdString());
        m_backend->setFailure(Op::Add, StoreError{c.code, s("no")});
        const auto outcome = sent(Outbox::instance().send(
            createOf(korvane::core::newDocumentId(), {{s("asset_id"), s("A1")}})));
        EXPECT_EQ(outcome.state, c.state);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->code, c.code);
        if (c.state == State::Waiting) ++waiting;
        EXPECT_EQ(Outbox::instance().waitingCount(), waiting);
    }
    EXPECT_TRUE(m_backend->documents(kItems).isEmpty());
}

// The resend goes on until the store takes the writes; a write to a document
// that has one waiting goes behind it, so they land in the order made, and
// each says it landed.
TEST_F(OutboxTest, WaitingWritesLandInTheOrderMadeOnceTheStoreIsBack) {
    auto& outbox = Outbox::instance();
    QSignalSpy landed(&outbox, &Outbox::landed);
    QSignalSpy counts(&outbox, &Outbox::waitingChanged);
    const StoreError down{StatusCode::Unavailable, s("down")};
    m_backend->setFailure(Op::Add, down);
    m_backend->setFailure(Op::Update, down);
    const QString id = korvane::core::newDocumentId();
    EXPECT_EQ(sent(outbox.send(createOf(id, {{s("qty"), qint64(1)}}))).state, State::Waiting);
    EXPECT_EQ(sent(outbox.send({OutboxWrite::Kind::Update,
                                kItems,
                                id,
                                {{s("qty"), qint64(2)}},
                                s("updated"),
                                s("update failed: ")}))
                  .state,
              State::Waiting);
    EXPECT_EQ(m_backend->callCount(Op::Update), 0);  // behind the create, not sent
    EXPECT_EQ(outbox.waitingCount(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_backend->callCount(Op::Add) >= 3; }));

    m_backend->setFailure(Op::Add, std::nullopt);
    m_backend->setFailure(Op::Update, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outbox.waitingCount() == 0; }));
    ASSERT_EQ(landed.size(), 2);
    EXPECT_EQ(landed[0][0].value<OutboxWrite>().storedText, s("Item added successfully"));
    EXPECT_EQ(landed[1][0].value<OutboxWrite>().storedText, s("updated"));
    const auto docs = m_backend->documents(kItems);
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].fields.value(s("qty")), Value(qint64(2)));
    EXPECT_EQ(counts.last()[0].value<qsizetype>(), 0);
}

// A write still waiting when the program ends is in the outbox's file, and
// the next start sends it: stored once, even when the first try landed
// though its answer was lost.
TEST_F(OutboxTest, AWaitingWriteSurvivesARestartAndIsStoredOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath(s("data/outbox.db"));
    Outbox::instance().setRetryDelays(std::chrono::minutes(1), std::chrono::minutes(1));
    Outbox::instance().useFile(path);
    m_backend->setHeld(true);
    const QString id = korvane::core::newDocumentId();
    const Fields item{{s("asset_id"), s("A1")}, {s("qty"), qint64(3)}};
    auto first = Outbox::instance().send(createOf(id, item));
    m_backend->releaseAtFailing(0, {StatusCode::DeadlineExceeded, s("late")});
    m_backend->setHeld(false);
    EXPECT_EQ(sent(first).state, State::Waiting);
    const auto kept = m_backend->documents(kItems);  // it landed all the same

    ASSERT_EQ(kept.size(), 1);

    // The next run: a fresh outbox on the same file, the same store.
    Outbox::resetForTesting();  // the end of the run: the file is closed
    EXPECT_EQ(rowsIn(path), 1);
    Outbox::instance().setRetryDelays(std::chrono::milliseconds(5), std::chrono::milliseconds(20));
    QSignalSpy landed(&Outbox::instance(), &Outbox::landed);
    Outbox::instance().useFile(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return landed.size() == 1; }));
    EXPECT_EQ(landed[0][0].value<OutboxWrite>(), createOf(id, item));
    const auto docs = m_backend->documents(kItems);
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].id, id);
    EXPECT_EQ(docs[0].fields, item);
    EXPECT_EQ(Outbox::instance().waitingCount(), 0);

    // Landed, it is gone from the file.
    Outbox::resetForTesting();
    EXPECT_EQ(rowsIn(path), 0);
}

TEST(OutboxTexts, SayHowManyWait) {
    EXPECT_EQ(waitingCountText(0), QString());
    EXPECT_EQ(waitingCountText(1), s("1 change waiting"));
    EXPECT_EQ(waitingCountText(2), s("2 changes waiting"));
    EXPECT_EQ(quitQuestion(2),
              s("2 changes are not stored yet. Quit anyway? They will be sent at the next start"));
    EXPECT_EQ(quitQuestion(1),
              s("1 change is not stored yet. Quit anyway? It will be sent at the next start"));
}

}  // namespace
