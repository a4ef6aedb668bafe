/*
 * Tests the saved window position in three steps: its text form, the choice of where to open, and
 * the file on disk. Parsing and placing work on plain values, so screens can be made up as
 * rectangles without a window or display. An empty optional stands for no usable state, and
 * placeWindow then falls back to the preferred size, centred.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/window_state.h"
#include "support/qt_printers.h"

using namespace korvane::app;

namespace {

QByteArray text(const char* s) { return QByteArray(s); }

}  // namespace

TEST(WindowState, ReadsWhatItWritesAndNothingElse) {
    // The negative x is valid: a monitor to the left of the primary one has negative coordinates.
    const WindowState state{QRect(-1900, 40, 1280, 720), true};
    // An empty optional never equals a state, so a failed parse fails here too.
    EXPECT_EQ(parseWindowState(windowStateText(state)), state);

    struct Case {
        const char* name;
        QByteArray text;
        bool valid;
    };
    // All five keys must be there exactly once, in any order, with blank lines and spaces allowed.
    // Most bad rows break just one of these rules or one value's range, so a failure points to the
    // check concerned.
    const QList<Case> cases{
        {"blanks and order", text(" height = 600\n\nwidth=800\nmaximized=0\ny=0\nx=10\n"), true},
        {"empty", {}, false},
        {"missing key", text("x=1\ny=2\nwidth=3\nheight=4\n"), false},
        {"unknown key", text("x=1\ny=2\nwidth=3\nheight=4\nmaximized=0\nz=1\n"), false},
        {"twice", text("x=1\nx=1\ny=2\nwidth=3\nheight=4\nmaximized=0\n"), false},
        {"not a number", text("x=one\ny=2\nwidth=3\nheight=4\nmaximized=0\n"), false},
        {"no size", text("x=1\ny=2\nwidth=0\nheight=4\nmaximized=0\n"), false},
        {"beyond any screen", text("x=1\ny=2\nwidth=99999999\nheight=4\nmaximized=0\n"), false},
        {"maximized not 0 or 1", text("x=1\ny=2\nwidth=3\nheight=4\nmaximized=2\n"), false},
        {"no equals sign", text("x 1\ny=2\nwidth=3\nheight=4\nmaximized=0\n"), false},
        {"huge", QByteArray(10000, 'x'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(parseWindowState(c.text).has_value(), c.valid) << c.name;
}

TEST(WindowState, OpensWithinTheAvailableArea) {
    const QRect primary(0, 0, 800, 600);     // less the task bar in practice
    const QRect second(800, 0, 1920, 1080);  // to the right
    const QSize preferred(1280, 800);
    const auto at = [](int x, int y, int w, int h, bool max = false) {
        return std::optional<WindowState>(WindowState{QRect(x, y, w, h), max});
    };
    struct Case {
        const char* name;
        std::optional<WindowState> saved;
        QList<QRect> screens;
        QRect placed;
    };
    // Centring 1280 by 800 on the second screen gives x = 800 + (1920 - 1280) / 2 = 1120 and y =
    // (1080 - 800) / 2 = 140. The window sticking out would end at 1100 by 700, so it moves back
    // to 800 - 600 = 200 and 600 - 400 = 200 with its size kept. The last row still overlaps the
    // screen, down to y = 100, but its title bar is out of reach, so the saved place is dropped.
    const QList<Case> cases{
        {"first start: shrunk and centred", std::nullopt, {primary}, QRect(0, 0, 800, 600)},
        {"first start on a large screen", std::nullopt, {second}, QRect(800 + 320, 140, 1280, 800)},
        {"as closed", at(100, 50, 600, 400), {primary}, QRect(100, 50, 600, 400)},
        {"on the second screen",
         at(1000, 100, 1200, 700),
         {primary, second},
         QRect(1000, 100, 1200, 700)},
        {"larger than the screen now", at(0, 0, 1920, 1080), {primary}, QRect(0, 0, 800, 600)},
        {"sticking out: moved in", at(500, 300, 600, 400), {primary}, QRect(200, 200, 600, 400)},
        {"screen gone: centred instead", at(3000, 100, 600, 400), {primary}, QRect(0, 0, 800, 600)},
        {"title above the screen", at(100, -300, 600, 400), {primary}, QRect(0, 0, 800, 600)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(placeWindow(c.saved, c.screens, preferred), c.placed) << c.name;
}

TEST(WindowState, FileBesideTheSettingsIsReplacedWhole) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("korvane.ini"));
    const QString path = windowStatePath(settings);
    EXPECT_EQ(path, dir.filePath(QStringLiteral("korvane.state")));
    // Without a settings file there is no place for the state either.
    EXPECT_EQ(windowStatePath(QString()), QString());
    EXPECT_FALSE(readWindowState(path).has_value()) << "no file yet";

    const WindowState state{QRect(10, 20, 640, 480), false};
    ASSERT_TRUE(writeWindowState(path, state));
    EXPECT_EQ(readWindowState(path), state);
    // The state file must be the only one in the folder, so a temporary file left over from
    // writing would fail here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("korvane.state")});

    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Cut off in the middle of a value, as an interrupted write might leave it; the keys that did
    // arrive are not used.
    broken.write("x=10\ny=");
    broken.close();
    EXPECT_FALSE(readWindowState(path).has_value());
    // A missing folder is reported as failure and not created.
    EXPECT_FALSE(writeWindowState(dir.filePath(QStringLiteral("missing/korvane.state")), state));
}
