#pragma once

#include <QFunctionPointer>
#include <QString>
#include <cstdio>
#include <expected>

namespace korvane::core {

// Loads the module `name` (file name without prefix or suffix) from the
// executable's folder and resolves the C function `entry` in it. The module
// stays loaded for the rest of the process: objects it made may live until
// the end. Fails with the loader's reason.
std::expected<QFunctionPointer, QString> loadModuleEntry(const char* name, const char* entry);

// What the module `name` hands out through its C function `entry` (which
// returns a const Entries*), loaded on the first call; nullptr when it cannot
// be loaded, with the reason on standard error once, under `what`.
template <typename Entries>
const Entries* moduleEntryPoints(const char* name, const char* entry, const char* what) {
    static const Entries* const entries = [&]() -> const Entries* {
        const auto function = loadModuleEntry(name, entry);
        if (function) return reinterpret_cast<const Entries* (*)()>(*function)();
        std::fprintf(stderr, "The %s module cannot be loaded: %s\n", what,
                     function.error().toUtf8().constData());
        return nullptr;
    }();
    return entries;
}

}  // namespace korvane::core
