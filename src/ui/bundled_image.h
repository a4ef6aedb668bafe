#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

namespace korvane::ui {

// The pictures compiled into the resources.
inline const QString kLogoPicture = QStringLiteral(":/assets/images/logo.png");
inline const QString kProfilePicture = QStringLiteral(":/assets/images/profile_pic.png");
inline const QString kCoverPicture = QStringLiteral(":/assets/images/Korvane.png");

// A PNG picture compiled into the resources, as QImage(path) reads it, by
// Qt's own PNG reader, without first asking every image-format plugin
// whether it reads PNG (which loads all of them, with their libraries). A
// null image when the file is missing or not a PNG.
QImage bundledPng(const QString& path);

// QPixmap::fromImage(bundledPng(path)), decoded once and then taken from
// the pixmap cache (the logo is asked for by the window icon and the side
// bar). UI thread only, as pixmaps are.
QPixmap bundledPixmap(const QString& path);

}  // namespace korvane::ui
