#include "ui/bundled_image.h"

#include <QColorSpace>
#include <QImageReader>

#include "ui/baked_pictures.h"
#include "ui/icons.h"

namespace korvane::ui {

namespace {

const BakedPicture* bakedPicture(const QString& path) {
    for (int i = 0; i < kBakedPictureCount; ++i)
        if (path == QLatin1String(kBakedPictures[i].path)) return &kBakedPictures[i];
    return nullptr;
}

}  // namespace

QPixmap bundledPixmap(const QString& path) {
    const BakedPicture* p = bakedPicture(path);
    if (!p) return QPixmap::fromImage(bundledPng(path));
    // Over the built-in pixels, which are never changed.
    QImage image(p->pixels, p->width, p->height, p->bytesPerLine,
                 QImage::Format_ARGB32_Premultiplied);
    if (p->iccProfileSize > 0)
        image.setColorSpace(
            QColorSpace::fromIccProfile(QByteArray::fromRawData(p->iccProfile, p->iccProfileSize)));
    return QPixmap::fromImage(image);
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
