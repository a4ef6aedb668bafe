#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "lists/list_controller.h"
#include "store/store_instance.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "support/save_file_answer.h"
#include "ui/keyboard_rules.h"
#include "ui/list_frame.h"
#include "ui/search_field.h"

using namespace korvane;
using korvane::testing::FakeBackend;
using korvane::testing::SaveFileAnswer;

namespace {

// Enter presses whichever push or tool button has the focus, in a dialog or
// not, as Space does; a check box is not toggled by it.
TEST(KeyboardRules, EnterPressesTheFocusedButton) {
    ui::installKeyboardRules();
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* push = new QPushButton(QStringLiteral("Log In"), &window);
    auto* tool = new QToolButton(&window);
    auto* box = new QCheckBox(QStringLiteral("Remember"), &window);
    for (QWidget* w :
         {static_cast<QWidget*>(push), static_cast<QWidget*>(tool), static_cast<QWidget*>(box)}) {
        w->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(w);
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int pushed = 0;
    int tooled = 0;
    QObject::connect(push, &QPushButton::clicked, &window, [&] { ++pushed; });
    QObject::connect(tool, &QToolButton::clicked, &window, [&] { ++tooled; });

    push->setFocus();
    QTest::keyClick(push, Qt::Key_Return);
    QTest::keyClick(push, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pushed, 2);
    QTest::keyClick(push, Qt::Key_Return, Qt::ControlModifier);  // not a plain Enter
    EXPECT_EQ(pushed, 2);
    push->setEnabled(false);
    QTest::keyClick(push, Qt::Key_Return);
    EXPECT_EQ(pushed, 2);

    tool->setFocus();
    QTest::keyClick(tool, Qt::Key_Return);
    EXPECT_EQ(tooled, 1);

    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_FALSE(box->isChecked());
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(box->isChecked());
}

// A line edit that claims the keys it edits with, as the X11, GNOME and KDE
// key schemes have it claim Ctrl+E (end of line) and Ctrl+F (forward); the
// offscreen platform's own scheme does not.
class ClaimsControlKeys : public QObject {
public:
    using QObject::QObject;
    int claimed = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() == Qt::ControlModifier || key->key() == Qt::Key_F5) {
                ++claimed;
                key->accept();
            }
        }
        return false;
    }
};

// The screen's keys work whichever child has the focus, the search field
// included, and its own keys stay with it.
TEST(KeyboardRules, TheScreensKeysWinOverTheFocusedInput) {
    auto backend = FakeBackend::make();
    store::Firestore::installForTesting(backend);
    backend->put(QStringLiteral("people"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    {
        auto* controller = new lists::ListController({QStringLiteral("people"),
                                                      QStringLiteral("name"),
                                                      {QStringLiteral("name")},
                                                      {QStringLiteral("Name")},
                                                      QStringLiteral("name")},
                                                     {});
        ui::ListFrame frame(controller, QStringLiteral("people"), {});
        controller->setParent(&frame);
        frame.setTitle(QStringLiteral("People"));
        int added = 0;
        frame.addTitleButton(
            QStringLiteral("add"), QStringLiteral("Add"), QStringLiteral("addButton"),
            [&] { ++added; }, QKeySequence(Qt::CTRL | Qt::Key_N));
        frame.addRefreshButton();
        auto* other = new QLineEdit(&frame);
        frame.addAboveTable(other);
        frame.resize(1000, 700);
        frame.show();
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isReading(); }));

        ui::SearchField* search = frame.searchField();
        ClaimsControlKeys claims;
        search->installEventFilter(&claims);
        other->installEventFilter(&claims);
        QTemporaryDir dir;
        SaveFileAnswer answer;  // cancelled
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("an"));

        QTest::keyClick(search, Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(answer.suggested.size(), 1) << "Ctrl+E exports";
        QTest::keyClick(search, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(added, 1);
        // F5 starts the live query afresh.
        const int listens = backend->callCount(FakeBackend::Op::Listen);
        QTest::keyClick(search, Qt::Key_F5);
        EXPECT_EQ(backend->callCount(FakeBackend::Op::Listen), listens + 1);
        other->setFocus();
        QTest::keyClick(other, Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(search->hasFocus());
        EXPECT_EQ(search->text(), QStringLiteral("an"));

        // Keys the screen does not take still reach the input.
        claims.claimed = 0;
        search->setCursorPosition(0);
        QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
        EXPECT_GT(claims.claimed, 0);
        EXPECT_EQ(search->selectedText(), QStringLiteral("an"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isReading(); }));
    }
    store::Firestore::resetForTesting();
}

}  // namespace
