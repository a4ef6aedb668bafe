// A manifest answer from the update server, read as the update page reads it:
// any bytes and any Content-Type give a value or an error, never a crash; the
// dialog's model stays within its limits (at most 200 notes and the line that
// counts the rest, each note at most 1,000 characters and its "…", a version
// of at most 32 characters); and a file name that comes out of it never
// leaves the Documents folder.
#include <cstddef>
#include <cstdint>

#include "update/update_manifest.h"

using namespace korvane::update;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first line stands in for the Content-Type header, the rest for the body.
    const qsizetype newline = bytes.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray() : bytes.left(newline);
    const QByteArray body = newline < 0 ? bytes : bytes.mid(newline + 1);

    const ManifestReading reading = readManifestAnswer(body, contentType);
    if (!reading.offer) return 0;
    const UpdateOffer& offer = *reading.offer;
    if (offer.notes.size() > kMaxNotes + 1 || offer.versionText.size() > kMaxVersionLength ||
        offer.versionText.isEmpty())
        __builtin_trap();
    for (const QString& note : offer.notes)
        if (note.size() > kMaxNoteLength + 1) __builtin_trap();
    if (!offer.windowsFileName) return 0;
    if (const auto name = installerFileName(*offer.windowsFileName)) {
        if (name->isEmpty() || name->contains(QLatin1Char('/')) ||
            name->contains(QLatin1Char('\\')) || *name == QLatin1String(".") ||
            *name == QLatin1String(".."))
            __builtin_trap();
    }
    return 0;
}
