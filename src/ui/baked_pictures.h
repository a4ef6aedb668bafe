#pragma once

#include <QtGlobal>

namespace korvane::ui {

// A picture decoded when the application is built (korvane_bake_pictures):
// what QImage read from the resource `path`, as premultiplied ARGB32 (the
// form a pixmap keeps a picture with transparency in), and its colour space
// as an ICC profile (empty when none).
struct BakedPicture {
    const char* path;
    int width;
    int height;
    qsizetype bytesPerLine;
    const uchar* pixels;
    const char* iccProfile;
    qsizetype iccProfileSize;
};

extern const BakedPicture kBakedPictures[];
extern const int kBakedPictureCount;

}  // namespace korvane::ui
