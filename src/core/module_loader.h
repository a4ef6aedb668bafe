#pragma once

#include <QFunctionPointer>
#include <QString>
#include <expected>

namespace korvane::core {

// Loads the module `name` (file name without prefix or suffix) from the
// executable's folder and resolves the C function `entry` in it. The module
// stays loaded for the rest of the process: objects it made may live until
// the end. Fails with the loader's reason.
std::expected<QFunctionPointer, QString> loadModuleEntry(const char* name, const char* entry);

}  // namespace korvane::core
