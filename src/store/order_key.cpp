#include "store/order_key.h"

#include <bit>
#include <cmath>
#include <limits>

namespace korvane::store {

namespace {

// Leading byte of each kind, in the store's order of kinds. 0x00 ends a list
// or map, so it sorts a shorter list before a longer one with the same start.
enum Rank : quint8 {
    RankEnd = 0x00,
    RankNull = 0x10,
    RankBoolean = 0x20,
    RankNumber = 0x30,
    RankTimestamp = 0x40,
    RankString = 0x50,
    RankList = 0x80,
    RankMap = 0x90,
};
// Second byte of a number.
enum NumberClass : quint8 {
    NumNaN = 0,
    NumNegInf = 1,
    NumNegative = 2,
    NumZero = 3,
    NumPositive = 4,
    NumPosInf = 5,
};

void putBigEndian(QByteArray& out, quint64 v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.append(char(quint8(v >> (8 * i))));
}

// A non-zero magnitude m as (e, f) with m = 2^e * (1 + f / 2^64): the exponent
// of its top bit and the bits below it, left-aligned. Every int64 and every
// double has an exact form here, and equal numbers share it whatever their kind.
struct Magnitude {
    int exponent;
    quint64 fraction;
};

Magnitude fromUnsigned(quint64 u) {  // u != 0
    const int top = 63 - std::countl_zero(u);
    const quint64 below = u & ~(quint64(1) << top);
    return {top, top == 0 ? 0 : below << (64 - top)};
}

Magnitude fromDouble(double d) {  // finite, non-zero, positive
    const quint64 bits = std::bit_cast<quint64>(d);
    const int biased = int((bits >> 52) & 0x7FF);
    const quint64 mantissa = bits & ((quint64(1) << 52) - 1);
    if (biased != 0) return {biased - 1023, mantissa << 12};
    const Magnitude m = fromUnsigned(mantissa);  // subnormal: mantissa * 2^-1074
    return {m.exponent - 1074, m.fraction};
}

void putMagnitude(QByteArray& out, bool negative, Magnitude m) {
    // Exponents run from -1074 to 1023; the bias keeps them positive. A larger
    // magnitude of a negative number sorts first, hence the complement.
    quint64 e = quint64(m.exponent + 1100);
    quint64 f = m.fraction;
    if (negative) {
        e = ~e;
        f = ~f;
    }
    out.append(char(negative ? NumNegative : NumPositive));
    putBigEndian(out, e, 2);
    putBigEndian(out, f, 8);
}

void putNumberKey(QByteArray& out, const Value& v) {
    out.append(char(RankNumber));
    if (v.isInteger()) {
        const qint64 i = v.toInteger();
        if (i == 0) {
            out.append(char(NumZero));
            return;
        }
        // Unsigned negation is exact for the smallest int64 too.
        const quint64 u = i < 0 ? quint64(0) - quint64(i) : quint64(i);
        putMagnitude(out, i < 0, fromUnsigned(u));
        return;
    }
    const double d = v.toDouble();
    if (std::isnan(d))
        out.append(char(NumNaN));
    else if (std::isinf(d))
        out.append(char(d < 0 ? NumNegInf : NumPosInf));
    else if (d == 0)
        out.append(char(NumZero));  // -0.0 too
    else
        putMagnitude(out, d < 0, fromDouble(std::fabs(d)));
}

// Texts by UTF-8 bytes; a zero byte is escaped so that the terminator
// (00 01) sorts a text before every longer text that starts with it.
}  // namespace

void appendTextOrderKey(QByteArray& out, QByteArrayView utf8) {
    out.append(char(RankString));
    while (!utf8.isEmpty()) {
        const void* zero = std::memchr(utf8.data(), 0, size_t(utf8.size()));
        if (!zero) break;
        const qsizetype upTo = static_cast<const char*>(zero) - utf8.data() + 1;
        out.append(utf8.first(upTo));
        out.append(char(0xFF));
        utf8 = utf8.sliced(upTo);
    }
    out.append(utf8);
    out.append("\0\1", 2);
}

namespace {

void putTextKey(QByteArray& out, const QString& s) {
    appendTextOrderKey(out, QByteArrayView(s.toUtf8()));
}

}  // namespace

void appendOrderKey(QByteArray& out, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null:
            out.append(char(RankNull));
            return;
        case Value::Kind::Boolean:
            out.append(char(RankBoolean));
            out.append(char(v.toBool() ? 1 : 0));
            return;
        case Value::Kind::Integer:
        case Value::Kind::Double:
            putNumberKey(out, v);
            return;
        case Value::Kind::Timestamp:
            out.append(char(RankTimestamp));
            putBigEndian(out, quint64(v.toDateTime().toMSecsSinceEpoch()) ^ (quint64(1) << 63), 8);
            // Only a time with nanoseconds past its millisecond gets them, so
            // every other key stays as it was and sorts before it.
            if (v.extraNanos()) putBigEndian(out, quint64(v.extraNanos()), 4);
            return;
        case Value::Kind::String:
            putTextKey(out, v.toString());
            return;
        case Value::Kind::List:
            out.append(char(RankList));
            for (const auto& e : v.toList()) appendOrderKey(out, e);
            out.append(char(RankEnd));
            return;
        case Value::Kind::Map: {
            // Entries by key in UTF-8 byte order, as the service orders maps.
            const auto& m = v.toMap();
            QList<std::pair<QByteArray, const Value*>> entries;
            entries.reserve(m.size());
            for (auto it = m.cbegin(); it != m.cend(); ++it) {
                QByteArray k;
                putTextKey(k, it.key());
                entries.append({k, &it.value()});
            }
            std::sort(entries.begin(), entries.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            out.append(char(RankMap));
            for (const auto& [k, value] : entries) {
                out.append(k);
                appendOrderKey(out, *value);
            }
            out.append(char(RankEnd));
            return;
        }
    }
}

QByteArray orderKey(const Value& value) {
    QByteArray out;
    appendOrderKey(out, value);
    return out;
}

std::optional<Value> numberOfOrderKey(QByteArrayView key) {
    const auto byte = [&key](qsizetype i) { return quint8(key[i]); };
    if (key.size() < 2 || byte(0) != RankNumber) return std::nullopt;
    switch (byte(1)) {
        case NumNaN:
            return Value(std::numeric_limits<double>::quiet_NaN());
        case NumNegInf:
            return Value(-std::numeric_limits<double>::infinity());
        case NumPosInf:
            return Value(std::numeric_limits<double>::infinity());
        case NumZero:
            return Value(qint64(0));
        case NumNegative:
        case NumPositive:
            break;
        default:
            return std::nullopt;
    }
    if (key.size() != 12) return std::nullopt;
    const bool negative = byte(1) == NumNegative;
    quint64 e = 0;
    quint64 f = 0;
    for (int i = 2; i < 4; ++i) e = (e << 8) | byte(i);
    for (int i = 4; i < 12; ++i) f = (f << 8) | byte(i);
    if (negative) {
        e = ~e & 0xFFFF;
        f = ~f;
    }
    const int exponent = int(e) - 1100;
    // A whole number of the 64-bit range keeps its kind; the key does not
    // tell 2 from 2.0, and neither changes a sum.
    if (exponent >= 0 && exponent <= 62 && (exponent == 0 ? f == 0 : f << exponent == 0)) {
        const quint64 u = (quint64(1) << exponent) | (exponent == 0 ? 0 : f >> (64 - exponent));
        return Value(negative ? -qint64(u) : qint64(u));
    }
    if (negative && exponent == 63 && f == 0) return Value(std::numeric_limits<qint64>::min());
    const double m = std::ldexp(1.0 + std::ldexp(double(f >> 12), -52), exponent);
    return Value(negative ? -m : m);
}

}  // namespace korvane::store
