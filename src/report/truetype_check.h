#pragma once

#include <QByteArray>

namespace korvane::report {

// Whether `bytes` have the shape of a TrueType font that the PDF writer can
// read without running off its data: the sfnt header, a table directory and
// the tables it reads, each inside the data and long enough for the fields
// it uses, and a Unicode character map. Downloaded fonts are checked here
// before they reach the writer.
bool looksLikeTrueType(const QByteArray& bytes);

}  // namespace korvane::report
