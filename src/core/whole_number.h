#pragma once

#include <QString>
#include <optional>

namespace korvane::core {

// Reads a whole number: blanks around it are ignored; what remains is an
// optional sign and decimal digits, or 0x/0X and hexadecimal digits, and must
// fit a signed 64-bit integer. Anything else is no number.
std::optional<qint64> readWholeNumber(const QString& text);

}  // namespace korvane::core
