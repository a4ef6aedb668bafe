/*
 * Runs the native font loader, where there is one, on a thread the caller joins.
 */
#include "platform/fonts.h"

#include "platform/native_services.h"

namespace korvane::platform {

std::thread startFontConfigurationLoad() {
    if (const auto load = native::fontConfigurationLoader()) return std::thread(load);
    return {};
}

}  // namespace korvane::platform
