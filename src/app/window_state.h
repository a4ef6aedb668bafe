#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <optional>

namespace korvane::app {

// Where the window was when it last closed. Kept in its own small file next
// to the settings file, so that the settings file stays as its owner wrote it.
struct WindowState {
    QRect geometry;  // the window's frame-less area, in screen coordinates
    bool maximized = false;

    bool operator==(const WindowState&) const = default;
};

inline constexpr char kWindowStateFileName[] = "korvane.state";

// The state file beside `settingsPath`; empty when there is no settings path.
QString windowStatePath(const QString& settingsPath);

// The file's text: one "key=value" line each for x, y, width, height, maximized.
QByteArray windowStateText(const WindowState& state);
// Reads what windowStateText wrote. Anything else (unknown keys, missing or
// non-numeric values, sizes out of any screen's range) gives nothing.
std::optional<WindowState> parseWindowState(const QByteArray& text);

// Where the window opens, given the screens' available areas (the primary
// first): the saved place when enough of it lies on one screen, shrunk to fit
// that screen; else `preferred` shrunk to the primary screen and centred on it.
QRect placeWindow(const std::optional<WindowState>& saved, const QList<QRect>& screens,
                  const QSize& preferred);

// Reads and writes the file; a missing or unreadable file reads as nothing.
// The write replaces the file in one step, so a crash leaves the old one.
std::optional<WindowState> readWindowState(const QString& path);
bool writeWindowState(const QString& path, const WindowState& state);

}  // namespace korvane::app
