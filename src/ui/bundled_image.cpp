#include "ui/bundled_image.h"

#include <QColorSpace>
#include <QImageReader>

#include "ui/baked_pictures.h"
#include "ui/icons.h"

namespace korvane::ui {

namespace {

QImage baked(const QString& path) {
    for (int i = 0; i < kBakedPictureCount; ++i) {
        const BakedPicture& p = kBakedPictures[i];
        if (path != QLatin1String(p.path)) continue;
        // Over the built-in pixels; a change copies them first.
        QImage image(p.pixels, p.width, p.height, p.bytesPerLine, QImage::Format(p.format));
        if (p.iccProfileSize > 0)
            image.setColorSpace(QColorSpace::fromIccProfile(
                QByteArray::fromRawData(p.iccProfile, p.iccProfileSize)));
        for (int t = 0; t + 1 < p.textCount; t += 2)
            image.setText(QString::fromUtf8(p.texts[t]), QString::fromUtf8(p.texts[t + 1]));
        return image;
    }
    return {};
}

}  // namespace

QImage bundledPng(const QString& path) {
    if (QImage image = baked(path); !image.isNull()) return image;
    initResources();
    QImageReader reader(path, "png");
    // With a named format and no detection, only a plugin named for PNG is
    // asked (there is none), then the built-in reader.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace korvane::ui
