#pragma once

#include <QString>

namespace korvane::core {

// The longest text one input takes, in Qt's characters (UTF-16 units). A
// record holds at most about thirty texts; at no more than 3 bytes per unit
// in UTF-8, thirty at the limit stay well under the store's 1 MiB per record.
// A longer text is refused, never stored cut short.
inline constexpr qsizetype kTextLimit = 10000;

// Empty when `text` fits; otherwise what the message under its input says.
QString textLimitMessage(const QString& text);

}  // namespace korvane::core
