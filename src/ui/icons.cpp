/*
 * Loads the fonts from the resources once and draws icons as text in the icon font.
 * loadBundledFonts() records the family names that the other functions read, and they call it
 * first themselves, so the order of their calls does not matter.
 */
#include "ui/icons.h"

#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QResource>

#include "fonts/cjk_fallback_font.h"

namespace korvane::ui {

namespace {
QString& iconFamily() {
    static QString family;
    return family;
}
QString& cjkFamily() {
    static QString family;
    return family;
}
}  // namespace

QString loadBundledFonts() {
    static bool loaded = false;
    static QString poppins;
    if (loaded) return poppins;
    // Set before the work, so a font that fails to load is not tried again on later calls.
    loaded = true;
    initResources();
    const auto files = QDir(QStringLiteral(":/fonts")).entryList(QDir::Files);
    for (const auto& f : files) {
        // Handed over where the resource lies rather than read into a copy:
        // the fonts are several megabytes and only their tables are looked at.
        const QResource resource(QStringLiteral(":/fonts/") + f);
        // fromRawData() does not copy, so it fits only uncompressed data, which stays in place
        // while the resource is registered; a compressed file has to be unpacked into a buffer.
        const QByteArray data =
            resource.compressionAlgorithm() == QResource::NoCompression
                ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                          qsizetype(resource.size()))
                : resource.uncompressedData();
        const int id = QFontDatabase::addApplicationFontFromData(data);
        if (id < 0) continue;
        const auto families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) continue;
        if (f.startsWith(QLatin1String("MaterialIcons")))
            iconFamily() = families.first();
        else if (f.startsWith(QLatin1String("Poppins")))
            poppins = families.first();
        else if (QStringLiteral(":/fonts/") + f == fonts::kCjkFallbackFontFile)
            cjkFamily() = families.first();
    }
    return poppins;
}

QString cjkFallbackFamily() {
    loadBundledFonts();
    return cjkFamily();
}

QFont iconFont(int pixelSize) {
    loadBundledFonts();
    QFont font(iconFamily().isEmpty() ? QStringLiteral("Material Icons") : iconFamily());
    font.setPixelSize(pixelSize);
    // Keeps Qt from taking glyphs out of other fonts when this one lacks them.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QIcon materialIcon(const QString& glyphName, const QColor& color, int pixelSize) {
    QIcon icon;
    // For a size of 24 this makes pixmaps of 24 and 48 pixels a side; with the ratio set, both are
    // drawn in the same 24 by 24 coordinates.
    for (const qreal dpr : {1.0, 2.0}) {
        QPixmap pm(QSize(pixelSize, pixelSize) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(iconFont(pixelSize));
        p.setPen(color);
        // The font's ligatures turn the glyph name into the icon.
        p.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, glyphName);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace korvane::ui
