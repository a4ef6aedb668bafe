#include <QtCore/qglobal.h>

#include "fonts/cjk_fallback_font.h"
#include "ui/icons.h"

// The fonts and images are compiled into this static library; nothing else
// references them, so the linker would drop them unless they are registered
// explicitly. Q_INIT_RESOURCE must be used outside any namespace.
static void registerUiResources() {
    Q_INIT_RESOURCE(ui_fonts);
    Q_INIT_RESOURCE(ui_images);
}

namespace korvane::ui {

void initResources() {
    static const bool done = (registerUiResources(), fonts::initCjkFallbackFont(), true);
    Q_UNUSED(done);
}

}  // namespace korvane::ui
