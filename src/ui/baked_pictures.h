#pragma once

#include <QtGlobal>

namespace korvane::ui {

// A picture decoded when the application is built (korvane_bake_pictures):
// what QImage read from the resource `path`, QImage::Format `format`, the
// colour space as an ICC profile (empty when none) and the texts as
// alternating keys and values.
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
};

extern const BakedPicture kBakedPictures[];
extern const int kBakedPictureCount;

}  // namespace korvane::ui
