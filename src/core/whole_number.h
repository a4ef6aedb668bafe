#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace korvane::core {

// Reads a whole number: blanks around it are ignored; what remains is an
// optional sign and decimal digits, or 0x/0X and hexadecimal digits, and must
// fit a signed 64-bit integer. Anything else is no number.
std::optional<qint64> readWholeNumber(const QString& text);

// The whole number in one cell of a table row, 0 when it holds none (or the
// row has no such cell): what an edit button opens its dialog with.
qint64 wholeNumberInCell(const QStringList& row, qsizetype column);

}  // namespace korvane::core
