#include "ui/bundled_image.h"

#include <QImageReader>
#include <QPixmapCache>

#include "ui/icons.h"

namespace korvane::ui {

QPixmap bundledPixmap(const QString& path) {
    const QString key = QStringLiteral("korvane-bundled:") + path;
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) return pixmap;
    pixmap = QPixmap::fromImage(bundledPng(path));
    if (!pixmap.isNull()) QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QImage bundledPng(const QString& path) {
    initResources();
    QImageReader reader(path, "png");
    // With a named format and no detection, only a plugin named for PNG is
    // asked (there is none), then the built-in reader.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace korvane::ui
