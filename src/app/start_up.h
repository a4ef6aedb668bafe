#pragma once

#include <QString>
#include <functional>
#include <memory>

class QApplication;

namespace korvane::app {

class MyApp;

// The start before the login: the theme, the settings from `settingsPath`,
// then the document store. Returns the application's window, not yet shown.
// A start that cannot go on shows its reason in a message window (already in
// the application's theme) and returns nullptr; `stop` gets exit status 1 once
// the user has closed that window.
std::unique_ptr<MyApp> startUp(QApplication& app, const QString& settingsPath,
                               std::function<void(int)> stop);

}  // namespace korvane::app
