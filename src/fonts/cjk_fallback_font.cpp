#include "fonts/cjk_fallback_font.h"

#include <QtCore/qglobal.h>

// Resources compiled into a static library need an explicit reference, made
// outside any namespace.
static void registerCjkFallbackFont() { Q_INIT_RESOURCE(cjk_fallback_font); }

namespace korvane::fonts {

void initCjkFallbackFont() {
    static const bool done = (registerCjkFallbackFont(), true);
    Q_UNUSED(done);
}

}  // namespace korvane::fonts
