#pragma once

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace korvane::core {

// Reads a whole number: blanks around it are ignored; what remains is an
// optional sign and decimal digits, or 0x/0X and hexadecimal digits, and must
// fit a signed 64-bit integer. Anything else is no number.
std::optional<qint64> readWholeNumber(const QString& text);

// How an input for a whole number takes an empty text.
enum class EmptyText { IsZero, Refused };

// The whole number typed into an input, read as readWholeNumber reads, or
// the message to show under the input when the text holds none. Nothing
// else is made of a text: "2.5", "1e3", "2 filters" or a number out of range
// are refused, never stored as some other number.
std::expected<qint64, QString> typedWholeNumber(const QString& text, EmptyText empty);
// The message under the input for `text` ("Enter a whole number"), empty
// when the text is taken.
QString wholeNumberRefusal(const QString& text, EmptyText empty);

// The whole number in one cell of a table row, 0 when it holds none (or the
// row has no such cell): what an edit button opens its dialog with.
qint64 wholeNumberInCell(const QStringList& row, qsizetype column);

}  // namespace korvane::core
