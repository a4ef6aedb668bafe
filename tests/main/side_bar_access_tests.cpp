/*
 * Checks which side bar entries a session may open, first on the controller alone and then in a
 * shown window driven by the keyboard. The two sessions differ in name, address and one flag, and
 * that flag separates six open entries from four. The controller test probes indexes on both sides
 * of the valid range. The window test looks at the fixed bar and the drawer's bar, then moves
 * focus with Tab while watching the content area, so the window has to be active before the first
 * key is sent.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "screens/main/content_area.h"
#include "screens/main/drawer.h"
#include "screens/main/main_screen.h"
#include "screens/main/side_bar.h"
#include "screens/main/side_bar_controller.h"
#include "screens/main/side_bar_entries.h"
#include "support/qt_printers.h"

using namespace korvane::mainscreen;
using korvane::security::Session;

namespace {

const Session kAdmin{QStringLiteral("Ada Admin"), QStringLiteral("ada@acme.example"), true};
const Session kUser{QStringLiteral("Uli User"), QStringLiteral("uli@acme.example"), false};

// Users (4) and Update (5) are for administrators; selecting them by index
// does nothing for anyone else.
TEST(SideBarAccess, TheSessionDecidesWhichEntriesExist) {
    const struct {
        const char* name;
        Session session;
        QList<int> open;
    } cases[] = {
        {"administrator", kAdmin, {0, 1, 2, 3, 4, 5}},
        {"user", kUser, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SideBarController controller(sideBarAccess(), c.session);
        EXPECT_EQ(controller.openEntries(), c.open);
        EXPECT_EQ(controller.selectedIndex(), 0);
        QSignalSpy changed(&controller, &SideBarController::changed);
        // Entries run from 0 to 5, so -1 and 6 are the nearest indexes outside at either end.
        for (int index = -1; index <= 6; ++index) {
            // Entry 2 is open to both sessions and gives each round the same start; the clear then
            // drops the signal this selection may have sent.
            controller.selectIndex(2);
            changed.clear();
            controller.selectIndex(index);
            const bool open = c.open.contains(index);
            EXPECT_EQ(controller.selectedIndex(), open ? index : 2) << index;
            // At index 2 the entry is already selected, and one signal is still expected: choosing
            // the current entry again reports a change. For the user, index 4 leaves 2 selected
            // and sends nothing.
            EXPECT_EQ(changed.count(), open ? 1 : 0) << index;
        }
    }
}

// A regular user's window: no Users or Update entry in either bar, none
// reached with Tab, the user's name in the header, and "Sign out" by keyboard.
TEST(SideBarAccess, RegularUserReachesNeitherUsersNorUpdate) {
    QWidget window;
    window.resize(1000, 700);
    auto* screen = new MainScreen(kUser, &window);
    screen->resize(1000, 700);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    for (SideBar* bar : {screen->fixedSideBar(), screen->drawer()->sideBar()}) {
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(bar->findChild<QAbstractButton*>(QStringLiteral("sideBarEntry%1").arg(i)) !=
                          nullptr,
                      i < 4)
                << i;
        auto* name = bar->findChild<QWidget*>(QStringLiteral("signedInName"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->accessibleName(), QStringLiteral("Signed in as Uli User"));
    }

    // Tab round the whole window, choosing every entry reached with Enter.
    screen->fixedSideBar()->findChild<QWidget*>(QStringLiteral("sideBarEntry0"))->setFocus();
    QStringList reached;
    for (int step = 0; step < 60; ++step) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        reached.append(focused->objectName());
        if (focused->objectName().startsWith(QStringLiteral("sideBarEntry")))
            QTest::keyClick(focused, Qt::Key_Return);
        EXPECT_NE(screen->contentArea()->shownIndex(), 4);
        EXPECT_NE(screen->contentArea()->shownIndex(), 5);
        // The focus widget is asked for again because Enter on an entry may have moved the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Without these two checks the walk would also pass with the focus stuck on a single widget.
    EXPECT_TRUE(reached.contains(QStringLiteral("sideBarEntry3")));
    EXPECT_TRUE(reached.contains(QStringLiteral("signOutButton")));

    QSignalSpy signOut(screen, &MainScreen::signOutRequested);
    auto* button =
        screen->fixedSideBar()->findChild<QAbstractButton*>(QStringLiteral("signOutButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Sign out"));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(signOut.count(), 1);
}

}  // namespace
