#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

namespace korvane::ui {

// Material Icons glyphs by name ("dashboard", "add", "refresh", ...), drawn
// from the icon font compiled into the resources.
QFont iconFont(int pixelSize);
QIcon materialIcon(const QString& glyphName, const QColor& color = Qt::white, int pixelSize = 24);

// Registers the fonts and images compiled into the resources (":/fonts/…",
// ":/assets/images/…"); cheap to repeat. loadBundledFonts() calls it.
void initResources();

// Loads the fonts compiled into the resources (icons, Poppins, the CJK
// fallback); call once after the QApplication exists. Returns the Poppins
// family, or an empty text when the Poppins files were not part of the build.
QString loadBundledFonts();

// A font with Chinese, Japanese and Korean glyphs, compiled into the
// resources: the screens' fallback family and the report's fallback font.
inline constexpr QStringView kCjkFallbackFontFile = u":/fonts/CjkFallback.ttf";
// Its family once loaded, or an empty text when it was not part of the build.
QString cjkFallbackFamily();

}  // namespace korvane::ui
