/*
 * Finds a C function in a library beside the executable.
 */
#include "core/module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace korvane::core {

std::expected<QFunctionPointer, QString> loadModuleEntry(const char* name, const char* entry) {
    QLibrary module(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name)));
    module.setLoadHints(QLibrary::PreventUnloadHint);
    // resolve() loads the library first when needed, so errorString() covers a failed load as well
    // as a missing symbol.
    if (const QFunctionPointer function = module.resolve(entry)) return function;
    return std::unexpected(module.errorString());
}

}  // namespace korvane::core
