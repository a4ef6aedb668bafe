#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace korvane::core {

QString realText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[64];
    // Shortest round-trip form, plain notation for the usual magnitudes.
    const bool plain = value == 0 || (std::fabs(value) >= 1e-6 && std::fabs(value) < 1e21);
    const auto res =
        std::to_chars(buf, buf + sizeof buf, value,
                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    std::string s(buf, res.ptr);
    if (plain && s.find('.') == std::string::npos) s += ".0";
    if (!plain) {
        // 1e+25 -> 1.0e+25, matching the one-zero rule for whole mantissas.
        const auto e = s.find('e');
        if (s.find('.') == std::string::npos) s.insert(e, ".0");
    }
    return QString::fromStdString(s);
}

QString oneDecimalText(double value) {
    if (!std::isfinite(value)) return realText(value);
    // Work on the shortest text so that 0.05 (stored as 0.05000000000000000277)
    // and 0.15 (stored as 0.1499999999999999944) both round half-up as written.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, res.ptr);
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.erase(0, 1);
    auto dot = s.find('.');
    std::string whole = dot == std::string::npos ? s : s.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    frac.resize(std::max<size_t>(frac.size(), 2), '0');
    int tenth = frac[0] - '0';
    // Half-up means toward the greater value: for negatives, -0.25 -> -0.2.
    const bool hasMoreThanHalf =
        frac[1] > '5' || (frac[1] == '5' && frac.find_first_not_of('0', 2) != std::string::npos);
    const bool up = negative ? hasMoreThanHalf : (frac[1] >= '5');
    if (up) {
        ++tenth;
        if (tenth == 10) {
            tenth = 0;
            // Increment the whole part's decimal digits.
            int i = int(whole.size()) - 1;
            while (i >= 0 && whole[size_t(i)] == '9') whole[size_t(i--)] = '0';
            if (i < 0)
                whole.insert(whole.begin(), '1');
            else
                ++whole[size_t(i)];
        }
    }
    std::string out = whole + "." + char('0' + tenth);
    if (negative && out != "0.0") out.insert(out.begin(), '-');
    return QString::fromStdString(out);
}

}  // namespace korvane::core
