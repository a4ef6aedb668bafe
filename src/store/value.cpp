#include "store/value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstring>
#include <limits>
#include <cmath>

#include "core/number_text.h"

namespace korvane::store {

double Value::toDouble() const {
    if (kind() == Kind::Integer) return double(std::get<qint64>(m_data));
    return std::get<double>(m_data);
}

QString kindName(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::Null: return QStringLiteral("null");
        case Value::Kind::Boolean: return QStringLiteral("boolean");
        case Value::Kind::Integer: return QStringLiteral("integer");
        case Value::Kind::Double: return QStringLiteral("double");
        case Value::Kind::Timestamp: return QStringLiteral("timestamp");
        case Value::Kind::String: return QStringLiteral("string");
        case Value::Kind::List: return QStringLiteral("array");
        case Value::Kind::Map: return QStringLiteral("map");
    }
    return QStringLiteral("unknown");
}

// Recurses into lists and maps. The first element that cannot be converted ends the whole
// conversion, and its error is passed up unchanged, so the type it names is the inner one.
StoreResult<Value> Value::fromVariant(const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        // A null variant typed as a string becomes an empty text; every other null variant becomes
        // a store null, whatever its type.
        if (v.metaType().id() == QMetaType::QString) return Value(QString());
        return Value();
    }
    switch (v.metaType().id()) {
        case QMetaType::Bool: return Value(v.toBool());
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::LongLong: return Value(v.toLongLong());
        case QMetaType::ULongLong: {
            const auto u = v.toULongLong();
            // Numbers above 2^63 - 1 have no qint64 form. Leaving the switch ends in the error
            // below instead of letting the number wrap to a negative one.
            if (u > quint64(std::numeric_limits<qint64>::max())) break;
            return Value(qint64(u));
        }
        case QMetaType::Double:
        case QMetaType::Float: return Value(v.toDouble());
        case QMetaType::QString: return Value(v.toString());
        case QMetaType::QDateTime: return Value(v.toDateTime());
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            ValueList list;
            for (const auto& e : v.toList()) {
                auto r = fromVariant(e);
                if (!r) return r;
                list.append(*r);
            }
            return Value(list);
        }
        case QMetaType::QVariantMap: {
            ValueMap map;
            const auto m = v.toMap();
            for (auto it = m.cbegin(); it != m.cend(); ++it) {
                auto r = fromVariant(it.value());
                if (!r) return r;
                map.insert(it.key(), *r);
            }
            return Value(map);
        }
        default: break;
    }
    return ownStoreError(StatusCode::InvalidArgument,
                         QStringLiteral("Unknown type: ") + QString::fromLatin1(v.typeName()));
}

namespace {
QString quoted(const QString& s) {
    // JSON string quoting for texts nested in lists and maps.
    const QByteArray j = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    // The text was serialised as a one-element array; dropping the first and last byte removes the
    // brackets and keeps the quotes and escapes.
    return QString::fromUtf8(j.mid(1, j.size() - 2));
}

// Only nested texts are quoted, so a list holding the one text "a, b" shows as ["a, b"] and cannot
// be taken for two elements.
QString nestedText(const Value& v) {
    return v.kind() == Value::Kind::String ? quoted(v.toString()) : v.displayText();
}
}  // namespace

QString Value::displayText() const {
    switch (kind()) {
        case Kind::Null: return QStringLiteral("null");
        case Kind::Boolean: return toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case Kind::Integer: return QString::number(toInteger());
        case Kind::Double: return core::realText(std::get<double>(m_data));
        case Kind::Timestamp: return toDateTime().toLocalTime().toString(Qt::ISODateWithMs);
        case Kind::String: return toString();
        case Kind::List: {
            QStringList parts;
            for (const auto& e : toList()) parts << nestedText(e);
            return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        case Kind::Map: {
            QStringList parts;
            const auto& m = toMap();
            for (auto it = m.cbegin(); it != m.cend(); ++it)
                parts << quoted(it.key()) + QStringLiteral(": ") + nestedText(it.value());
            return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
        }
    }
    return {};
}

namespace {
// Both number kinds share a rank, which is what sends a mixed pair on to compareNumbers().
int typeRank(Value::Kind k) {
    switch (k) {
        case Value::Kind::Null: return 0;
        case Value::Kind::Boolean: return 1;
        case Value::Kind::Integer:
        case Value::Kind::Double: return 2;
        case Value::Kind::Timestamp: return 3;
        case Value::Kind::String: return 4;
        case Value::Kind::List: return 8;
        case Value::Kind::Map: return 9;
    }
    return 10;
}

std::strong_ordering compareNumbers(const Value& a, const Value& b) {
    if (a.isInteger() && b.isInteger()) return a.toInteger() <=> b.toInteger();
    const double x = a.toDouble(), y = b.toDouble();
    const bool xn = std::isnan(x), yn = std::isnan(y);
    // The operands are swapped: when only a is NaN, false <=> true gives less. Two NaNs come out
    // equal, which a total order needs.
    if (xn || yn) return yn <=> xn;  // NaN sorts before every other number
    if (a.isInteger() != b.isInteger()) {
        // Mixed: compare exactly, not through a lossy conversion of the integer.
        const qint64 i = a.isInteger() ? a.toInteger() : b.toInteger();
        const double d = a.isInteger() ? y : x;
        std::strong_ordering r = std::strong_ordering::equal;
        // The bounds are 2^63 and -2^63; the cast to qint64 below is undefined outside them, and
        // infinities are settled here too. -2^63 itself fits, hence the strict test on that side.
        if (d >= 9223372036854775808.0) r = std::strong_ordering::less;
        else if (d < -9223372036854775808.0) r = std::strong_ordering::greater;
        else {
            // For 2 against 2.5 the floor is 2, the whole parts tie, and the leftover fraction
            // makes the integer less. For 9007199254740993 against the real 9007199254740992 the
            // whole parts differ by one, where converting the integer to double would have made
            // them equal.
            const double f = std::floor(d);
            const qint64 fi = qint64(f);
            if (i != fi) r = i <=> fi;
            else r = (d > f) ? std::strong_ordering::less : std::strong_ordering::equal;
        }
        // r compares the integer with the real; flip when the real came first.
        if (!a.isInteger()) r = 0 <=> r;
        return r;
    }
    if (x < y) return std::strong_ordering::less;
    if (x > y) return std::strong_ordering::greater;
    return std::strong_ordering::equal;  // includes -0.0 == 0.0
}
}  // namespace

std::strong_ordering compareValues(const Value& a, const Value& b) {
    const int ra = typeRank(a.kind()), rb = typeRank(b.kind());
    if (ra != rb) return ra <=> rb;
    switch (a.kind()) {
        case Value::Kind::Null: return std::strong_ordering::equal;
        case Value::Kind::Boolean: return int(a.toBool()) <=> int(b.toBool());
        case Value::Kind::Integer:
        case Value::Kind::Double: return compareNumbers(a, b);
        case Value::Kind::Timestamp:
            if (auto c = a.toDateTime().toMSecsSinceEpoch() <=> b.toDateTime().toMSecsSinceEpoch();
                c != 0)
                return c;
            return a.extraNanos() <=> b.extraNanos();
        case Value::Kind::String: {
            // UTF-8 byte order, which differs from UTF-16 order above the BMP.
            const QByteArray x = a.toString().toUtf8(), y = b.toString().toUtf8();
            const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
            if (c != 0) return c <=> 0;
            return x.size() <=> y.size();
        }
        case Value::Kind::List: {
            const auto &x = a.toList(), &y = b.toList();
            for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i)
                if (auto c = compareValues(x[i], y[i]); c != 0) return c;
            return x.size() <=> y.size();
        }
        case Value::Kind::Map: {
            // Keys in order, then values, as the service orders maps.
            const auto &x = a.toMap(), &y = b.toMap();
            auto i = x.cbegin(), j = y.cbegin();
            for (; i != x.cend() && j != y.cend(); ++i, ++j) {
                if (auto c = compareValues(Value(i.key()), Value(j.key())); c != 0) return c;
                if (auto c = compareValues(i.value(), j.value()); c != 0) return c;
            }
            return (i != x.cend()) <=> (j != y.cend());
        }
    }
    return std::strong_ordering::equal;
}

bool Value::operator==(const Value& other) const {
    if (isNumber() && other.isNumber()) return compareNumbers(*this, other) == 0;
    return compareValues(*this, other) == 0;
}

}  // namespace korvane::store
