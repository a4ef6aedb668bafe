/*
 * Shared base for the maintenance tests: it installs a fresh fake backend as the process-wide
 * store before each test and resets that store afterwards. Tests seed documents through the
 * backend, let the code under test use the store, and read the result back from the same backend.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <memory>

#include "store/store_instance.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"

namespace korvane::testing {

inline const QString kMaintenance = QStringLiteral("maintenance");

// Builds a complete document with all seven keys; tests that need a gap remove a key afterwards.
inline store::Fields schedule(const QString& taskId, const QString& frequency,
                              qint64 resources = 12) {
    return {{QStringLiteral("task_id"), taskId},
            {QStringLiteral("maintenance_frequency"), frequency},
            {QStringLiteral("responsible_parties"), QStringLiteral("Plant crew")},
            {QStringLiteral("priority"), QStringLiteral("High")},
            {QStringLiteral("required_resources"), resources},
            {QStringLiteral("status"), QStringLiteral("Ongoing")},
            {QStringLiteral("description"), QStringLiteral("Check the belts")}};
}

// Lets completions already queued run (and whatever they queue in turn).
inline void processPending() {
    // Several short rounds are needed because one completion may queue the next, which a single
    // pass could leave waiting.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(1);
    }
}

// Each test gets a fresh in-memory store as the process-wide store.
class MaintenanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_backend = FakeBackend::make();
        store::Firestore::installForTesting(m_backend);
    }
    void TearDown() override { store::Firestore::resetForTesting(); }

    // The stored documents whose task_id is `taskId`.
    QList<store::Fields> stored(const QString& taskId) const {
        // The comparison is exact, so "a1" is not found under "A1".
        QList<store::Fields> found;
        for (const auto& d : m_backend->documents(kMaintenance))
            if (d.fields.value(QStringLiteral("task_id")) == store::Value(taskId))
                found.append(d.fields);
        return found;
    }

    static void drain() { processPending(); }

    // Shared with the installed store, so failures, holds and call counts set or read here apply
    // to the code under test.
    std::shared_ptr<FakeBackend> m_backend;
};

}  // namespace korvane::testing
