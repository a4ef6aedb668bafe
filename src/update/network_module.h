#pragma once

#include <QString>

class QWidget;

namespace korvane::update {

// What the application does over Qt Network, as it reaches it: the update
// page and the loopback check of addresses (net/loopback_host.h) lie in the
// korvane_network_module module beside the executable, which is loaded on
// first use, so an ordinary start loads none of the network libraries. Same
// behaviour as the direct calls; when the module cannot be loaded the reason
// goes to standard error, no page is made (nullptr) and no address counts as
// loopback.
QWidget* createUpdatePageThroughModule(QWidget* parent);
bool isLoopbackHostThroughModule(const QString& host);

// What the module hands out.
struct NetworkEntryPoints {
    QWidget* (*createUpdatePage)(QWidget*);
    bool (*isLoopbackHost)(const QString&);
};
inline constexpr char kNetworkModuleName[] = "korvane_network_module";
inline constexpr char kNetworkModuleEntry[] = "korvane_network_entry_points";

}  // namespace korvane::update
