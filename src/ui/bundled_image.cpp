#include "ui/bundled_image.h"

#include <QImageReader>

#include "ui/icons.h"

namespace korvane::ui {

QImage bundledPng(const QString& path) {
    initResources();
    QImageReader reader(path, "png");
    // With a named format and no detection, only a plugin named for PNG is
    // asked (there is none), then the built-in reader.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace korvane::ui
