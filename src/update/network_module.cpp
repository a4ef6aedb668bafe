#include "update/network_module.h"

#include <cstdio>

#include "core/module_loader.h"

namespace korvane::update {

namespace {

const NetworkEntryPoints* entryPoints() {
    static const NetworkEntryPoints* const entries = []() -> const NetworkEntryPoints* {
        const auto entry = core::loadModuleEntry(kNetworkModuleName, kNetworkModuleEntry);
        if (entry) return reinterpret_cast<const NetworkEntryPoints* (*)()>(*entry)();
        std::fprintf(stderr, "The network module cannot be loaded: %s\n",
                     entry.error().toUtf8().constData());
        return nullptr;
    }();
    return entries;
}

}  // namespace

QWidget* createUpdatePageThroughModule(QWidget* parent) {
    if (const auto* entries = entryPoints()) return entries->createUpdatePage(parent);
    return nullptr;
}

bool isLoopbackHostThroughModule(const QString& host) {
    if (const auto* entries = entryPoints()) return entries->isLoopbackHost(host);
    return false;
}

}  // namespace korvane::update
