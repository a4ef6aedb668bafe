#pragma once

#include <QImage>
#include <QString>

namespace korvane::ui {

// A PNG picture compiled into the resources (":/assets/images/…"), read by
// Qt's own PNG reader. Unlike QImage(path), QPixmap(path) or QIcon(path),
// it does not first ask every image-format plugin whether it reads PNG,
// which loads all of them, with their libraries, during the start. The same
// pixels; a null image when the file is missing or not a PNG.
QImage bundledPng(const QString& path);

}  // namespace korvane::ui
