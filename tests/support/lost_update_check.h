#pragma once

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "screens/inventory/inventory_controller.h"
#include "store/backend.h"
#include "store/store_instance.h"

namespace korvane::testing {

// Two people editing one inventory item, on `backend`: the later Save finds
// the item changed since its dialog opened, writes nothing and says what it
// holds now; a second Save writes. Installs `backend` for the test's time.
inline void expectASaveOverAChangeMadeMeanwhileAsksFirst(std::shared_ptr<store::Backend> backend) {
    store::Firestore::installForTesting(backend);
    {
        screens::InventoryController controller;
        QSignalSpy outcomes(&controller, &lists::ListController::outcome);
        const auto wait = [](QFuture<bool> done) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 60000));
            return done.isFinished() && done.result();
        };
        screens::InventoryForm form;
        form.assetId = QStringLiteral("C-1");
        form.quantity = QStringLiteral("3");
        ASSERT_TRUE(wait(controller.addItem(form)));
        const auto seen = controller.watchVersions(QStringLiteral("C-1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen->size() == 1; }, 60000));
        // Someone else, meanwhile.
        auto other = backend->update(QStringLiteral("inventory"), seen->keys().first(),
                                     {{QStringLiteral("quantity"), store::Value(10)}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return other.isFinished(); }, 60000));
        ASSERT_TRUE(other.result().has_value());

        EXPECT_FALSE(
            wait(controller.updateQuantity(QStringLiteral("C-1"), QStringLiteral("5"), seen)));
        ASSERT_FALSE(outcomes.isEmpty());
        EXPECT_EQ(outcomes.last().first().toString(),
                  QStringLiteral("Changed by someone else since you opened it: Quantity is now "
                                 "10. Save again to replace it."));
        EXPECT_TRUE(
            wait(controller.updateQuantity(QStringLiteral("C-1"), QStringLiteral("5"), seen)));
        const auto found = controller.findByKey(QStringLiteral("C-1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return found.isFinished(); }, 60000));
        ASSERT_TRUE(found.result().has_value());
        ASSERT_EQ(found.result()->size(), 1);
        EXPECT_EQ(found.result()->first().field(QStringLiteral("quantity")), store::Value(5));
    }
    store::Firestore::resetForTesting();
}

}  // namespace korvane::testing
