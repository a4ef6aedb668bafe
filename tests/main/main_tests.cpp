#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "core/document_id.h"
#include "lists/list_controller.h"
#include "screens/main/content_area.h"
#include "screens/main/drawer.h"
#include "screens/main/main_screen.h"
#include "screens/main/side_bar.h"
#include "screens/main/side_bar_controller.h"
#include "store/outbox.h"
#include "store/store_instance.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "ui/list_frame.h"
#include "ui/message_bar.h"
#include "ui/ruled_table.h"

using namespace korvane::mainscreen;

// QTRY_* report to QtTest, not to GoogleTest; this waits and reports here.
#define EXPECT_SOON(condition) \
    EXPECT_TRUE(QTest::qWaitFor([&] { return (condition); })) << #condition

namespace {

class MainScreenTest : public ::testing::Test {
protected:
    // Hosted like the app's page stack hosts it, so resizes apply at once.
    void SetUp() override {
        // The window has no layout, so both sizes are set by hand. It must be shown as well, since
        // isVisible() is false for a child whose window is hidden.
        window.resize(1000, 700);
        screen.resize(1000, 700);
        window.show();
    }

    // The same object names occur in the fixed bar and in the drawer's bar, so the root passed in
    // decides which button is found.
    QAbstractButton* button(QWidget* root, const QString& name) {
        auto* b = root->findChild<QAbstractButton*>(name);
        EXPECT_NE(b, nullptr) << name.toStdString();
        return b;
    }
    QAbstractButton* entry(QWidget* bar, int index) {
        return button(bar, QStringLiteral("sideBarEntry%1").arg(index));
    }
    QAbstractButton* toggle(QWidget* bar) { return button(bar, QStringLiteral("sideBarToggle")); }
    QWidget* shown() { return screen.contentArea()->currentScreen(); }

    // Pulls the drawer out with the mouse, from the window's left edge.
    void dragDrawerOpen() {
        // Takes whichever widget lies under the pointer at the edge, as a real press would. Mouse
        // events are sent in that widget's own coordinates, hence the mapping.
        QWidget* target = screen.childAt(3, screen.height() / 2);
        ASSERT_NE(target, nullptr);
        const QPoint start = target->mapFrom(&screen, QPoint(3, screen.height() / 2));
        QTest::mousePress(target, Qt::LeftButton, {}, start);
        // The moves go in steps, as a hand would, and end at 180, well past half of the 200 pixel
        // bar, so letting go opens the drawer.
        for (int dx : {20, 60, 120, 180}) QTest::mouseMove(target, start + QPoint(dx, 0));
        QTest::mouseRelease(target, Qt::LeftButton, {}, start + QPoint(180, 0));
        ASSERT_TRUE(screen.drawer()->isOpen());
        // isOpen() already holds at the release, while the bar is still sliding; clicks on its
        // entries need it fully out.
        EXPECT_SOON(screen.drawer()->openness() == 1.0);
    }

    // Declared before the screen, which takes it as parent. The window deletes the screen with
    // itself, so the reference below needs no delete.
    QWidget window;
    MainScreen& screen = *new MainScreen(
        {QStringLiteral("Ada Admin"), QStringLiteral("ada@acme.example"), true}, &window);
};

TEST_F(MainScreenTest, StartsExtendedOnTheDashboardWithTheWindowsMessageBar) {
    EXPECT_EQ(screen.controller()->selectedIndex(), 0);
    EXPECT_TRUE(screen.controller()->extended());
    EXPECT_EQ(screen.fixedSideBar()->width(), SideBar::kExtendedWidth);
    EXPECT_EQ(shown()->objectName(), QStringLiteral("dashboardScreen"));
    EXPECT_FALSE(screen.drawer()->isOpen());

    // Any screen reaches the one bar of its window.
    auto* bar = korvane::ui::MessageBar::of(shown());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar, screen.messageBar());
    EXPECT_EQ(bar->parentWidget(), &screen);
    bar->showMessage(QStringLiteral("Saved"));
    EXPECT_EQ(bar->geometry().bottom(), screen.rect().bottom());
    EXPECT_GE(bar->x(), screen.contentArea()->x());
}

TEST_F(MainScreenTest, ContentStartsWhereTheFixedSideBarEnds) {
    const int extended = SideBar::kExtendedWidth;
    const struct {
        int width;
        bool fixedBar;
        QRect content;
    } cases[] = {
        {199, false, {0, 0, 199, 500}},        {200, true, {extended, 0, 0, 500}},
        {250, true, {extended, 0, 50, 500}},  // narrower than the shown screen wants
        {399, true, {extended, 0, 199, 500}},  {120, false, {0, 0, 120, 500}},
        {1000, true, {extended, 0, 800, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        screen.resize(c.width, 500);
        EXPECT_EQ(screen.fixedSideBar()->isVisible(), c.fixedBar);
        EXPECT_EQ(screen.contentArea()->geometry(), c.content);
        if (c.fixedBar) {
            EXPECT_EQ(screen.fixedSideBar()->geometry(), QRect(0, 0, extended, 500));
        }
    }

    // Collapsed (by itself, this narrow), the content follows the narrow bar.
    screen.resize(300, 500);
    EXPECT_FALSE(screen.controller()->extended());
    EXPECT_SOON(!screen.fixedSideBar()->isAnimating());
    EXPECT_EQ(screen.contentArea()->geometry(), QRect(SideBar::kCollapsedWidth, 0, 230, 500));
}

// Below 900 px of window width the bar collapses by itself and from 900 px
// it extends again, until the person toggles it: then the toggle decides.
TEST_F(MainScreenTest, TheSideBarFollowsTheWindowWidthUntilToggled) {
    const auto settled = [&](int width) {
        screen.resize(width, 700);
        EXPECT_SOON(!screen.fixedSideBar()->isAnimating());
        return screen.controller()->extended();
    };
    EXPECT_TRUE(settled(1000));
    EXPECT_FALSE(settled(899));
    EXPECT_EQ(screen.fixedSideBar()->width(), SideBar::kCollapsedWidth);
    EXPECT_FALSE(settled(640));
    EXPECT_TRUE(settled(900));
    EXPECT_EQ(screen.fixedSideBar()->width(), SideBar::kExtendedWidth);

    EXPECT_FALSE(settled(800));
    QTest::mouseClick(toggle(screen.fixedSideBar()), Qt::LeftButton);
    EXPECT_SOON(!screen.fixedSideBar()->isAnimating());
    EXPECT_TRUE(screen.controller()->extended());
    EXPECT_TRUE(settled(700)) << "the person's choice stands";
    EXPECT_TRUE(settled(1200));
    QTest::mouseClick(toggle(screen.fixedSideBar()), Qt::LeftButton);
    EXPECT_FALSE(settled(1400));
}

// On a short window (800 x 600 at 1.5 scale is 533 x 400) every entry and
// "Sign out" show whole, with no scroll bar: the logo and the name give way.
TEST_F(MainScreenTest, TheSideBarsEntriesShowWithoutScrollingOnShortWindows) {
    SideBar* bar = screen.fixedSideBar();
    auto* entries = bar->findChild<QScrollArea*>(QStringLiteral("sideBarEntries"));
    ASSERT_NE(entries, nullptr);
    for (const int height : {700, 533, 400}) {
        SCOPED_TRACE(height);
        screen.resize(1000, height);
        QTest::qWait(1);  // the layout settles
        QCoreApplication::processEvents();
        EXPECT_FALSE(entries->verticalScrollBar()->isVisible());
        const QRect view = entries->viewport()->rect();
        for (int i = 0; i < screen.controller()->entryCount(); ++i) {
            QAbstractButton* item = entry(bar, i);
            const QRect at(item->mapTo(entries->viewport(), QPoint()), item->size());
            EXPECT_TRUE(view.contains(at)) << i;
        }
        EXPECT_LE(button(bar, QStringLiteral("signOutButton"))->geometry().bottom(),
                  toggle(bar)->geometry().top());
        EXPECT_EQ(bar->findChild<QWidget*>(QStringLiteral("sideBarHeader"))->isVisible(),
                  height == 700);
    }
}

TEST_F(MainScreenTest, MessageBarKeepsTheContentsBottomClear) {
    // The widths give a roomy content area, one squeezed to 100 pixels beside the bar, and one
    // without the fixed bar.
    for (const int width : {1000, 300, 150}) {
        SCOPED_TRACE(width);
        screen.resize(width, 500);
        auto* bar = screen.messageBar();
        bar->showMessage(QStringLiteral("Update check failed"),
                         korvane::ui::MessageBar::Kind::Failure);
        ASSERT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->geometry().bottom(), screen.rect().bottom());
        EXPECT_EQ(bar->x(), screen.contentArea()->x());
        EXPECT_EQ(bar->width(), screen.contentArea()->width());
        // QRect::bottom() is the last row inside the rectangle, so one more is the first row below
        // it, where the bar has to begin.
        EXPECT_EQ(screen.contentArea()->geometry().bottom() + 1, bar->y())
            << "nothing under the bar";
        bar->hide();  // as its timer does
        EXPECT_EQ(screen.contentArea()->height(), 500);
    }
}

TEST_F(MainScreenTest, FreshScreenOnlyForANewlySelectedEntry) {
    QSignalSpy changed(screen.controller(), &SideBarController::changed);
    // A QPointer turns null when its widget is destroyed, which lets the test tell a discarded
    // screen from one that is merely hidden.
    QPointer<QWidget> dashboard = shown();
    QTest::mouseClick(entry(screen.fixedSideBar(), 0), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);  // re-selection notifies too
    EXPECT_EQ(shown(), dashboard.data());

    QTest::mouseClick(entry(screen.fixedSideBar(), 1), Qt::LeftButton);
    QPointer<QWidget> schedules = shown();
    EXPECT_EQ(screen.controller()->selectedIndex(), 1);
    EXPECT_TRUE(dashboard.isNull());  // discarded with all it held
    EXPECT_EQ(schedules->objectName(), QStringLiteral("maintenanceScreen"));

    // Collapsing changes the controller's state but not its index, so the content must keep the
    // very same widget.
    QTest::mouseClick(toggle(screen.fixedSideBar()), Qt::LeftButton);
    EXPECT_EQ(shown(), schedules.data());

    QTest::mouseClick(entry(screen.fixedSideBar(), 2), Qt::LeftButton);
    QTest::mouseClick(entry(screen.fixedSideBar(), 1), Qt::LeftButton);
    // Entry 1 is shown again, yet by a new widget: leaving for entry 2 destroyed the first one.
    EXPECT_TRUE(schedules.isNull());
    EXPECT_NE(shown(), nullptr);
    EXPECT_EQ(screen.contentArea()->shownIndex(), 1);
}

TEST_F(MainScreenTest, EveryEntryShowsItsScreen) {
    const char* expected[] = {"dashboardScreen", "maintenanceScreen",    "workOrderTabs",
                              "inventoryScreen", "userManagementScreen", "updatePage"};
    for (int index = 5; index >= 0; --index) {
        screen.controller()->selectIndex(index);
        EXPECT_EQ(shown()->objectName(), QString::fromLatin1(expected[index])) << index;
    }
}

TEST_F(MainScreenTest, CollapseIsSharedAndIgnoresClicksWhileAnimating) {
    SideBar* fixed = screen.fixedSideBar();
    SideBar* drawerBar = screen.drawer()->sideBar();
    QTest::mouseClick(toggle(fixed), Qt::LeftButton);
    ASSERT_TRUE(fixed->isAnimating());
    // If this click were taken, it would undo the first and extended() would be true again below.
    QTest::mouseClick(toggle(fixed), Qt::LeftButton);  // arrives during the animation
    EXPECT_FALSE(screen.controller()->extended());
    EXPECT_SOON(!fixed->isAnimating() && !drawerBar->isAnimating());
    EXPECT_EQ(fixed->width(), SideBar::kCollapsedWidth);
    EXPECT_EQ(drawerBar->width(), SideBar::kCollapsedWidth);
    // Icons only: each entry names itself in a tool tip.
    const auto toolTips = [&] {
        QStringList tips;
        // Looks the button up directly, since the missing one that ends the loop would be reported
        // as a failure by button().
        for (int i = 0; fixed->findChild<QAbstractButton*>(QStringLiteral("sideBarEntry%1").arg(i));
             ++i)
            tips.append(entry(fixed, i)->toolTip());
        return tips;
    };
    const QStringList collapsedTips = toolTips();
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(collapsedTips.isEmpty());
    for (int i = 0; i < collapsedTips.size(); ++i)
        EXPECT_EQ(collapsedTips[i], entry(fixed, i)->accessibleName());
    // A tool tip and an accessible name that are both empty would be equal, so blanks are ruled
    // out separately.
    EXPECT_FALSE(collapsedTips.contains(QString()));

    // And the reverse: the drawer's toggle extends both, and closes the drawer.
    screen.resize(150, 500);
    dragDrawerOpen();
    QTest::mouseClick(toggle(drawerBar), Qt::LeftButton);
    EXPECT_TRUE(screen.controller()->extended());
    EXPECT_FALSE(screen.drawer()->isOpen());
    EXPECT_SOON(!fixed->isAnimating() && !drawerBar->isAnimating());
    EXPECT_EQ(drawerBar->width(), SideBar::kExtendedWidth);
    // The fixed bar is hidden at this window width but must still follow, so that it has the right
    // size when it returns.
    EXPECT_EQ(fixed->width(), SideBar::kExtendedWidth);
    // The joined text is empty only if each single tip is.
    EXPECT_EQ(toolTips().join(QString()), QString()) << "the names show in the bar";
}

TEST_F(MainScreenTest, DrawerClosesOnAnyEntryAndShowsTheChoice) {
    screen.resize(150, 500);
    ASSERT_FALSE(screen.fixedSideBar()->isVisible());
    SideBar* drawerBar = screen.drawer()->sideBar();

    dragDrawerOpen();
    QPointer<QWidget> dashboard = shown();
    // The index does not change here, so closing the drawer must not depend on a new selection.
    QTest::mouseClick(entry(drawerBar, 0), Qt::LeftButton);  // the entry already shown
    EXPECT_FALSE(screen.drawer()->isOpen());
    EXPECT_EQ(shown(), dashboard.data());
    // The drawer is hidden only once it has slid back; waiting for that lets the second drag start
    // from a shut drawer.
    EXPECT_SOON(screen.drawer()->isHidden());

    dragDrawerOpen();
    QTest::mouseClick(entry(drawerBar, 3), Qt::LeftButton);
    EXPECT_FALSE(screen.drawer()->isOpen());
    EXPECT_EQ(screen.contentArea()->shownIndex(), 3);
    EXPECT_TRUE(dashboard.isNull());
}

TEST_F(MainScreenTest, ShortDragOrPlainClickAtTheEdgeLeavesDrawerShut) {
    screen.resize(150, 500);
    QWidget* target = screen.childAt(3, 250);
    ASSERT_NE(target, nullptr);
    const QPoint start = target->mapFrom(&screen, QPoint(3, 250));
    QTest::mouseClick(target, Qt::LeftButton, {}, start);
    EXPECT_FALSE(screen.drawer()->isOpen());

    QTest::mousePress(target, Qt::LeftButton, {}, start);
    // 40 of 200 pixels is short of the 100 needed, so the release has to send the drawer back.
    QTest::mouseMove(target, start + QPoint(40, 0));  // under half the bar
    QTest::mouseRelease(target, Qt::LeftButton, {}, start + QPoint(40, 0));
    EXPECT_FALSE(screen.drawer()->isOpen());
    // The drag had already pulled the drawer partly out, so being shut is not enough: it also has
    // to slide away and hide.
    EXPECT_SOON(screen.drawer()->isHidden());
}

// The side bar counts the changes waiting in the outbox until none is left,
// and a waiting change that lands says so in the window's message bar.
TEST_F(MainScreenTest, TheSideBarCountsWaitingChangesAndALandedOneSaysSo) {
    auto backend = korvane::testing::FakeBackend::make();
    korvane::store::Firestore::installForTesting(backend);
    auto& outbox = korvane::store::Outbox::instance();
    outbox.setRetryDelays(std::chrono::minutes(1), std::chrono::minutes(1));
    // The screen listens to this outbox, made after it.
    MainScreen fresh({QStringLiteral("Ada Admin"), QStringLiteral("ada@acme.example"), true},
                     &window);
    fresh.resize(1000, 700);
    fresh.show();
    auto* waiting = fresh.fixedSideBar()->findChild<QLabel*>(QStringLiteral("waitingChanges"));
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->isVisible());
    backend->setFailure(korvane::testing::FakeBackend::Op::Add,
                        korvane::store::StoreError{korvane::store::StatusCode::Unavailable,
                                                   QStringLiteral("down")});
    for (const char* asset : {"A1", "A2"})
        outbox.send({korvane::store::OutboxWrite::Kind::Create,
                     QStringLiteral("inventory"),
                     korvane::core::newDocumentId(),
                     {{QStringLiteral("asset_id"), QString::fromLatin1(asset)}},
                     QStringLiteral("Inventory item added successfully"),
                     QString()});
    EXPECT_SOON(waiting->isVisible() && waiting->text() == QStringLiteral("2 changes waiting"));

    backend->setFailure(korvane::testing::FakeBackend::Op::Add, std::nullopt);
    outbox.retryNow();
    EXPECT_SOON(!waiting->isVisible());
    EXPECT_EQ(fresh.messageBar()->text(), QStringLiteral("Inventory item added successfully"));
    EXPECT_EQ(fresh.messageBar()->kind(), korvane::core::MessageKind::Info);
    EXPECT_EQ(backend->documents(QStringLiteral("inventory")).size(), 2);
    korvane::store::Firestore::resetForTesting();
}

// At 800 x 600 every list shows its column titles and at least 8 rows
// whole: the user screen's form folds to its heading for them, until the
// person opens it.
TEST(SmallWindow, EveryListShowsEightRowsAt800By600) {
    auto backend = korvane::testing::FakeBackend::make();
    korvane::store::Firestore::installForTesting(backend);
    {
        QWidget window;
        window.resize(800, 600);
        auto* screen = new MainScreen(
            {QStringLiteral("Ada Admin"), QStringLiteral("ada@acme.example"), true}, &window);
        screen->resize(800, 600);
        window.show();
        int lists = 0;
        for (int i = 0; i < screen->controller()->entryCount(); ++i) {
            screen->controller()->selectIndex(i);
            QWidget* shown = screen->contentArea()->currentScreen();
            auto* frame = qobject_cast<korvane::ui::ListFrame*>(shown);
            if (!frame) continue;
            SCOPED_TRACE(frame->objectName().toStdString());
            ++lists;
            const auto& config = frame->listController()->config();
            for (int r = 0; r < 12; ++r) {
                korvane::store::Fields fields;
                for (const QString& key : config.keys)
                    fields.insert(key, QStringLiteral("%1 %2").arg(key).arg(r));
                backend->put(config.collection, fields);
            }
            frame->listController()->refresh();
            korvane::ui::RuledTable* table = frame->table();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return table->isVisible() && table->rowModel()->rowCount() == 13; }));
            QCoreApplication::processEvents();
            int whole = 0;
            for (int r = 0; r < table->rowModel()->rowCount(); ++r) {
                const QRect cell = table->visualRect(table->model()->index(r, 0));
                if (table->viewport()->rect().contains(cell)) ++whole;
            }
            EXPECT_GE(whole, 1 + 8);
        }
        EXPECT_EQ(lists, 3);  // schedules, inventory, users

        // The person opens the user form; that choice stands.
        screen->controller()->selectIndex(4);
        QWidget* users = screen->contentArea()->currentScreen();
        auto* fields = users->findChild<QWidget*>(QStringLiteral("createUserFields"));
        ASSERT_NE(fields, nullptr);
        EXPECT_FALSE(fields->isVisible());
        QTest::mouseClick(users->findChild<QAbstractButton*>(QStringLiteral("createUserHeading")),
                          Qt::LeftButton);
        EXPECT_TRUE(fields->isVisible());
        screen->resize(800, 580);
        EXPECT_TRUE(fields->isVisible());
        screen->resize(1920, 1080);
        EXPECT_TRUE(fields->isVisible());
    }
    korvane::store::Firestore::resetForTesting();
}

}  // namespace
