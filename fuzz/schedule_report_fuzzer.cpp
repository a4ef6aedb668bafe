// The schedule report from any row texts and any downloaded title font: the
// first line holds the row's cells separated by tabs, the rest is the font.
// The writer either embeds the font or falls back, and always gives a PDF.
#include <cstddef>
#include <cstdint>

#include "report/schedule_pdf.h"

using namespace korvane::report;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = bytes.indexOf('\n');
    const QByteArray cells = newline < 0 ? bytes : bytes.left(newline);
    const QByteArray font = newline < 0 ? QByteArray() : bytes.mid(newline + 1);

    QStringList row;
    for (const QByteArray& cell : cells.split('\t')) row << QString::fromUtf8(cell);
    const QByteArray pdf = writeSchedulePdf(row, font);
    if (!pdf.startsWith("%PDF-")) __builtin_trap();
    return 0;
}
