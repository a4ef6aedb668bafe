#pragma once

#include <QString>

namespace korvane::core {

// A real number in the shortest decimal form that reads back as the same
// value, with ".0" after a whole real: 0.2 -> "0.2", 1.0 -> "1.0".
// NaN and the infinities read "NaN", "Infinity", "-Infinity".
QString realText(double value);

// Rounds half-up to one decimal (the number that value's text with one
// decimal reads back as) and writes it with exactly one decimal: 33.333 -> "33.3".
QString oneDecimalText(double value);

}  // namespace korvane::core
