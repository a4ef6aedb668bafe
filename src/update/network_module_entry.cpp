// The entry point of the korvane_network_module module (see network_module.h).
#include "net/loopback_host.h"
#include "update/network_module.h"
#include "update/update_page.h"

namespace {
QWidget* createUpdatePage(QWidget* parent) { return new korvane::update::UpdatePage(parent); }
}  // namespace

// C linkage keeps the exported name unmangled, so it must stay equal to the text in
// kNetworkModuleEntry.
extern "C" Q_DECL_EXPORT const korvane::update::NetworkEntryPoints* korvane_network_entry_points() {
    // Static, so the returned pointer outlives the call; the initialisers follow the field order
    // of NetworkEntryPoints.
    static const korvane::update::NetworkEntryPoints entries{&createUpdatePage,
                                                             &korvane::net::isLoopbackHost};
    return &entries;
}
