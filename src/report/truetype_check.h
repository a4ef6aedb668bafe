#pragma once

#include <QByteArray>
#include <vector>

namespace korvane::report {

// Whether `bytes` have the shape of a TrueType font that the PDF writer can
// read without running off its data: the sfnt header, a table directory and
// the tables it reads, each inside the data and long enough for the fields
// it uses, and a Unicode character map. Downloaded fonts are checked here
// before they reach the writer.
bool looksLikeTrueType(const QByteArray& bytes);

// The glyphs a composite glyph is built from (none for a simple glyph), read
// from the glyph's `length` bytes at `offset` in `bytes`. A record that runs
// past the glyph ends the list.
std::vector<quint16> compositeParts(const QByteArray& bytes, quint64 offset, quint64 length);

}  // namespace korvane::report
