/*
 * Tests how stored Argon2id hash strings are read and used: which costs are accepted, that raised
 * ones are refused before any work is spent on them, and that the event loop keeps turning during
 * hashing and verifying. The reader is first tried alone on hand-written strings. The second test
 * then makes a real hash and uses the costs read from it to swap in huge ones.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <vector>

#include "security/password_hash.h"
#include "support/qt_printers.h"

using namespace korvane::security;

namespace {

TEST(StoredHash, CostsAreReadAndAbsurdOnesRefused) {
    struct Row {
        const char* stored;
        bool usable;
        const char* why;  // part of the refusal
    };
    // Well-formed strings whose costs are too high say "beyond sane bounds"; those that do not
    // parse, for a sign, a zero or a changed order, say "not an". The bounds are inclusive: p=16
    // passes and p=17 does not.
    const std::vector<Row> rows{
        {"$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA", true, ""},
        {"$argon2id$m=65536,t=2,p=1$c2FsdA$aGFzaA", true, ""},           // version may be left out
        {"$argon2id$v=19$m=1048576,t=10,p=16$c2FsdA$aGFzaA", true, ""},  // the limits
        {"$argon2id$v=19$m=1048577,t=2,p=1$c2FsdA$aGFzaA", false, "beyond sane bounds"},
        {"$argon2id$v=19$m=4194304,t=2,p=1$c2FsdA$aGFzaA", false, "beyond sane bounds"},
        {"$argon2id$v=19$m=65536,t=4294967295,p=1$c2FsdA$aGFzaA", false, "beyond sane bounds"},
        {"$argon2id$v=19$m=65536,t=2,p=17$c2FsdA$aGFzaA", false, "beyond sane bounds"},
        {"$argon2id$v=19$m=99999999999999999999999,t=2,p=1$c2FsdA$aGFzaA", false, "not an"},
        {"$argon2id$v=19$m=+65536,t=2,p=1$c2FsdA$aGFzaA", false, "not an"},
        {"$argon2id$v=19$m=0,t=2,p=1$c2FsdA$aGFzaA", false, "not an"},
        {"$argon2id$v=19$t=2,m=65536,p=1$c2FsdA$aGFzaA", false, "not an"},
        {"$argon2id$v=19$m=65536,t=2,p=1$c2FsdA", false, "not an"},
        {"$argon2i$v=19$m=4096,t=3,p=1$c2FsdA$aGFzaA", false, "not an"},
        {"hunter2", false, "not an"},
        {"", false, "not an"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        const auto costs = readArgon2idHash(QString::fromLatin1(row.stored));
        // Must be an ASSERT: the block below calls error(), which a result holding a value does
        // not have.
        ASSERT_EQ(costs.has_value(), row.usable);
        if (!row.usable) {
            EXPECT_TRUE(costs.error().contains(QString::fromLatin1(row.why)))
                << costs.error().toStdString();
        }
    }
    const auto costs = readArgon2idHash(QString::fromLatin1(rows[0].stored));
    EXPECT_EQ(costs->memoryKiB, 65536u);
    EXPECT_EQ(costs->timeCost, 2u);
    EXPECT_EQ(costs->lanes, 1u);
}

// A real hash with its costs raised is refused at once instead of being
// verified for seconds (or for ever).
TEST(StoredHash, VerifyRefusesAbsurdCostsWithoutRunningThem) {
    const QString password = QStringLiteral("pw");
    const QString hash = hashPassword(password).value_or(QString());
    ASSERT_TRUE(passwordMatches(password, hash));
    EXPECT_FALSE(passwordMatches(QStringLiteral("pW"), hash));
    const auto costs = readArgon2idHash(hash);
    ASSERT_TRUE(costs);
    // Spells the costs as they stand in the hash, such as "m=65536,t=2,p=1". If replace() found no
    // such text, raised would stay a good hash and the EXPECT_FALSE below would fail.
    const QString oldCosts = QStringLiteral("m=%1,t=%2,p=%3")
                                 .arg(costs->memoryKiB)
                                 .arg(costs->timeCost)
                                 .arg(costs->lanes);
    for (const char* absurd : {"m=4194304,t=2,p=1", "m=65536,t=4294967295,p=1"}) {
        QString raised = hash;
        raised.replace(oldCosts, QString::fromLatin1(absurd));
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(passwordMatches(password, raised)) << absurd;
        // False alone proves little, as a full run with other costs would also give a different
        // digest. The time limit shows that they were not run.
        EXPECT_LT(clock.elapsed(), 100) << absurd;
    }
}

// Hashing and verifying take a good part of a second; the UI thread's event
// loop keeps turning meanwhile.
TEST(StoredHash, OffThreadFormsKeepTheEventLoopRunning) {
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] { ++ticks; });
    timer.start();

    auto hashed = hashPasswordOffThread(QStringLiteral("pw"));
    // qWaitFor processes events while it waits, so the 5 ms timer can fire. Had the call hashed on
    // this thread, hardly a tick would be counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hashed.isFinished(); }, 20000));
    const QString hash = hashed.result().value_or(QString());
    EXPECT_GE(ticks, 3);

    // Starts again from zero, or the ticks from hashing would satisfy the check on matching.
    ticks = 0;
    auto matched = passwordMatchesOffThread(QStringLiteral("pw"), hash);
    EXPECT_TRUE(QTest::qWaitFor([&] { return matched.isFinished(); }, 20000));
    EXPECT_TRUE(matched.result());
    EXPECT_GE(ticks, 3);
}

}  // namespace
