#pragma once

#include <QString>
#include <QStringList>
#include <expected>

#include "core/app_settings.h"

namespace korvane::app {

inline constexpr char kSettingsFileName[] = "korvane.ini";

// Every key the settings file may hold, as "section/key".
const QStringList& settingKeys();

// Checks one value for `key` (after normalising, see below); the error text
// says what is wrong in the user's terms.
std::expected<void, QString> checkSetting(const QString& key, const QString& value);
// Organisation and user are kept lower-case and trimmed; other values as given.
QString normaliseSetting(const QString& key, const QString& value);

// The settings file in use: beside the executable, else in the user's config
// folder (…/korvane/korvane.ini). Returns the second path when neither exists.
QString locateSettingsFile(const QString& executableDir, const QString& configDir);

// Reads and checks the file. A file that does not exist gives the defaults
// (embedded store, no login: every login check fails); one that cannot be
// read or holds an unknown key or an invalid value gives an error text.
std::expected<core::AppSettings, QString> readSettingsFile(const QString& path);

}  // namespace korvane::app
