#pragma once

#include <QStringView>

namespace korvane::fonts {

// A font with Chinese, Japanese and Korean glyphs, compiled into the
// resources: the screens' fallback family and the report's fallback font.
// Absent when the font was not part of the build.
inline constexpr QStringView kCjkFallbackFontFile = u":/fonts/CjkFallback.ttf";

// Registers the resource that holds it; cheap to repeat.
void initCjkFallbackFont();

}  // namespace korvane::fonts
