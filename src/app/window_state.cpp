/*
 * Stores the window's last place as a few lines of text and works out where the window may open
 * again. Reading is strict: one bad line discards the whole state, and placeWindow then treats it
 * like a first start. Placement works only on the rectangles it is given and asks no screen
 * itself, so its result depends on its arguments alone.
 */
#include "app/window_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace korvane::app {

namespace {

// Larger than any screen; a value beyond it is not a window's.
constexpr int kLimit = 100000;
// Far more than the five lines need; it bounds what is read into memory.
constexpr qint64 kMaxFileBytes = 4096;
// How much of a saved window must lie on a screen for it to open there: its
// top band, where a user would take hold of it.
constexpr int kGrip = 48;

}  // namespace

QString windowStatePath(const QString& settingsPath) {
    if (settingsPath.isEmpty()) return {};
    return QFileInfo(settingsPath).dir().filePath(QString::fromLatin1(kWindowStateFileName));
}

// The names must match the key list in parseWindowState, which refuses a text with any other.
QByteArray windowStateText(const WindowState& state) {
    const QRect& g = state.geometry;
    return QStringLiteral("x=%1\ny=%2\nwidth=%3\nheight=%4\nmaximized=%5\n")
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height())
        .arg(state.maximized ? 1 : 0)
        .toUtf8();
}

std::optional<WindowState> parseWindowState(const QByteArray& text) {
    if (text.size() > kMaxFileBytes) return std::nullopt;
    static const QList<QByteArray> keys = {"x", "y", "width", "height", "maximized"};
    QHash<QByteArray, int> values;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        // The text ends in a line break, so the split yields an empty last piece.
        if (line.isEmpty()) continue;
        const qsizetype eq = line.indexOf('=');
        // Covers both a line without "=" (-1) and one with nothing before it (0).
        if (eq <= 0) return std::nullopt;
        const QByteArray key = line.left(eq).trimmed();
        bool ok = false;
        const int value = line.mid(eq + 1).trimmed().toInt(&ok);
        // A repeated key is refused too, so neither of two values silently wins.
        if (!keys.contains(key) || values.contains(key) || !ok || value < -kLimit || value > kLimit)
            return std::nullopt;
        values.insert(key, value);
    }
    // Unknown and repeated keys are already out, so an equal count means that every key is
    // present.
    if (values.size() != keys.size()) return std::nullopt;
    const int width = values.value("width"), height = values.value("height");
    const int maximized = values.value("maximized");
    if (width <= 0 || height <= 0 || (maximized != 0 && maximized != 1)) return std::nullopt;
    return WindowState{QRect(values.value("x"), values.value("y"), width, height), maximized == 1};
}

QRect placeWindow(const std::optional<WindowState>& saved, const QList<QRect>& screens,
                  const QSize& preferred) {
    // Without a screen there is nothing to fit to, so the preferred size is used unshrunk.
    if (screens.isEmpty()) return QRect(QPoint(0, 0), preferred);
    if (saved) {
        const QRect& g = saved->geometry;
        const QRect grip(g.topLeft(), QSize(g.width(), std::min(g.height(), kGrip)));
        for (const QRect& screen : screens) {
            const QRect onScreen = screen.intersected(grip);
            // The band's full height must be visible, and 48 pixels of its width, or all of it for
            // a narrower window. At x=1900 on a 1920-wide screen only 20 columns show, so the next
            // screen is tried.
            if (onScreen.width() < std::min(g.width(), kGrip) || onScreen.height() < grip.height())
                continue;
            // Shrunk to the screen, then moved in where it sticks out.
            QRect placed(g.topLeft(), g.size().boundedTo(screen.size()));
            // Screen 1920x1080 at the origin, saved x=1800 and width 800: the right edge moves
            // from 2599 to 1919, which puts the left edge at 1120. The size was bounded first, so
            // the left and top moves cannot push the far edges out again.
            placed.moveRight(std::min(placed.right(), screen.right()));
            placed.moveBottom(std::min(placed.bottom(), screen.bottom()));
            placed.moveLeft(std::max(placed.left(), screen.left()));
            placed.moveTop(std::max(placed.top(), screen.top()));
            return placed;
        }
    }
    const QRect& primary = screens.first();
    // 1280x800 on an available area of 1366x768 becomes 1280x768.
    QRect placed(QPoint(0, 0), preferred.boundedTo(primary.size()));
    placed.moveCenter(primary.center());
    return placed;
}

std::optional<WindowState> readWindowState(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Asks for one byte above the limit, so that parseWindowState can tell an oversized file from
    // one that just fits.
    return parseWindowState(file.read(kMaxFileBytes + 1));
}

bool writeWindowState(const QString& path, const WindowState& state) {
    if (path.isEmpty()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray text = windowStateText(state);
    // After a short write the temporary file is dropped and the earlier state file stays.
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace korvane::app
