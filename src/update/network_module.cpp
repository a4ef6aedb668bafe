/*
 * Forwards two calls through a table of function pointers obtained from the module loader. Each
 * call asks for the table anew and falls back to a fixed answer when it is null.
 */
#include "update/network_module.h"

#include "core/module_loader.h"

namespace korvane::update {

namespace {

const NetworkEntryPoints* entryPoints() {
    return core::moduleEntryPoints<NetworkEntryPoints>(kNetworkModuleName, kNetworkModuleEntry,
                                                       "network");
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
