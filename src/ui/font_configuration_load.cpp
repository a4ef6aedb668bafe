#include "ui/font_configuration_load.h"

#if defined(KORVANE_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace korvane::ui {

FontConfigurationLoad::FontConfigurationLoad() {
#if defined(KORVANE_HAVE_FONTCONFIG)
    // fontconfig keeps the first configuration loaded for the process; Qt's
    // font database then finds it ready.
    m_thread = std::thread([] { FcInit(); });
#endif
}

}  // namespace korvane::ui
