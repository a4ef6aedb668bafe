/*
 * Keeps the process's single AppSettings, all defaults until setCurrent; references from current()
 * see later changes.
 */
#include "core/app_settings.h"

namespace korvane::core {

namespace {
AppSettings& theSettings() {
    static AppSettings settings;
    return settings;
}
}  // namespace

const AppSettings& AppSettings::current() { return theSettings(); }
void AppSettings::setCurrent(const AppSettings& settings) { theSettings() = settings; }

}  // namespace korvane::core
