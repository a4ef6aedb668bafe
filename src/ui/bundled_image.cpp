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

// Over the built-in pixels (a change copies them first): as read, or in the
// pixmap's form.
QImage baked(const BakedPicture& p, bool shown) {
    QImage image =
        shown ? QImage(p.shownPixels, p.width, p.height, p.shownBytesPerLine,
                       QImage::Format_ARGB32_Premultiplied)
              : QImage(p.pixels, p.width, p.height, p.bytesPerLine, QImage::Format(p.format));
    if (p.iccProfileSize > 0)
        image.setColorSpace(
            QColorSpace::fromIccProfile(QByteArray::fromRawData(p.iccProfile, p.iccProfileSize)));
    for (int t = 0; t + 1 < p.textCount; t += 2)
        image.setText(QString::fromUtf8(p.texts[t]), QString::fromUtf8(p.texts[t + 1]));
    return image;
}

}  // namespace

QPixmap bundledPixmap(const QString& path) {
    if (const BakedPicture* p = bakedPicture(path)) return QPixmap::fromImage(baked(*p, true));
    return QPixmap::fromImage(bundledPng(path));
}

QImage bundledPng(const QString& path) {
    if (const BakedPicture* p = bakedPicture(path)) return baked(*p, false);
    initResources();
    QImageReader reader(path, "png");
    // With a named format and no detection, only a plugin named for PNG is
    // asked (there is none), then the built-in reader.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace korvane::ui
