#include "core/whole_number.h"

#include <limits>

namespace korvane::core {

std::optional<qint64> readWholeNumber(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i + 1 < t.size() && t[i] == QLatin1Char('0') &&
        (t[i + 1] == QLatin1Char('x') || t[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= t.size()) return std::nullopt;
    // Accumulate the magnitude in unsigned so that the int64 minimum fits.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        if (magnitude > (limit - quint64(digit)) / quint64(base)) return std::nullopt;
        magnitude = magnitude * quint64(base) + quint64(digit);
    }
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

std::expected<qint64, QString> typedWholeNumber(const QString& text, EmptyText empty) {
    // Tested untrimmed: a text of blanks is not empty here and is refused even under IsZero.
    if (text.isEmpty() && empty == EmptyText::IsZero) return 0;
    if (const auto number = readWholeNumber(text)) return *number;
    return std::unexpected(QStringLiteral("Enter a whole number"));
}

QString wholeNumberRefusal(const QString& text, EmptyText empty) {
    const auto number = typedWholeNumber(text, empty);
    return number ? QString() : number.error();
}

qint64 wholeNumberInCell(const QStringList& row, qsizetype column) {
    return column < row.size() ? readWholeNumber(row.at(column)).value_or(0) : 0;
}

}  // namespace korvane::core
