// Typed whole numbers (the resources field): any text is a number only when it
// is one in the documented form and fits 64 bits, checked against a plain
// 128-bit reading.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/whole_number.h"

using korvane::core::readWholeNumber;

namespace {

std::optional<qint64> reference(const QString& text) {
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty()) return std::nullopt;
    __int128 magnitude = 0;
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0) return std::nullopt;
        // Past 2^64 nothing fits; stop growing so the 128 bits never overflow.
        if (magnitude <= (__int128(1) << 64)) magnitude = magnitude * base + digit;
    }
    const __int128 value = negative ? -magnitude : magnitude;
    if (value < __int128(std::numeric_limits<qint64>::min()) ||
        value > __int128(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<qint64> read = readWholeNumber(text);
    if (read != reference(text)) __builtin_trap();
    // What a number is written as reads back as that number.
    if (read && readWholeNumber(QString::number(*read)) != read) __builtin_trap();
    return 0;
}
