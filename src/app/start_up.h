#pragma once

#include <QString>
#include <functional>
#include <memory>

class QApplication;

namespace korvane::app {

class MyApp;

// The start before the login: the settings from `settingsPath`, the theme,
// then the document store, whose opening begins before the theme. Returns
// the application's window, not yet shown. `beforeTheme` runs just before
// the theme is applied (the font configuration is awaited there).
// A start that cannot go on shows its reason in a message window (already in
// the application's theme) and returns nullptr; `stop` gets exit status 1 once
// the user has closed that window.
std::unique_ptr<MyApp> startUp(QApplication& app, const QString& settingsPath,
                               std::function<void(int)> stop,
                               const std::function<void()>& beforeTheme = {});

}  // namespace korvane::app
