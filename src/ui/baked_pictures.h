#pragma once

#include <QtGlobal>

namespace korvane::ui {

// A picture decoded when the application is built (korvane_bake_pictures):
// what QImage read from the resource `path`, QImage::Format `format`, the
// colour space as an ICC profile (empty when none) and the texts as
// alternating keys and values; then the same pixels as premultiplied ARGB32,
// the form a pixmap keeps a picture with transparency in.
struct BakedPicture {
    const char* path;
    int width;
    int height;
    qsizetype bytesPerLine;
    int format;
    const uchar* pixels;
    const char* iccProfile;
    qsizetype iccProfileSize;
    const char* const* texts;
    int textCount;
    const uchar* shownPixels;
    qsizetype shownBytesPerLine;
};

extern const BakedPicture kBakedPictures[];
extern const int kBakedPictureCount;

}  // namespace korvane::ui
