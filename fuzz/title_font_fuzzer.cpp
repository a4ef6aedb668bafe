// What the font server answers: a stylesheet whose first TrueType url() is
// followed, and a font that must pass the shape check before the PDF writer
// reads it. Neither may crash on any bytes.
#include <cstddef>
#include <cstdint>

#include "report/title_font_loader.h"
#include "report/truetype_check.h"

using namespace korvane::report;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)looksLikeTrueType(bytes);
    const QUrl font = firstTrueTypeUrl(bytes, QUrl(QStringLiteral("https://fonts.example/css2")));
    // A font named by an https stylesheet must itself be https.
    if (font.isValid() && !font.isEmpty() && font.scheme() != QLatin1String("https"))
        __builtin_trap();
    return 0;
}
