#include "platform/fonts.h"

#include "platform/platform.h"

namespace korvane::platform {

std::thread startFontConfigurationLoad() {
    return Platform::current().startFontConfigurationLoad();
}

}  // namespace korvane::platform
