#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <compare>
#include <memory>
#include <variant>

#include "store/store_error.h"

namespace korvane::store {

class Value;
using ValueList = QList<Value>;
class Fields;
using ValueMap = Fields;

struct Null {
    bool operator==(const Null&) const = default;
};

// A time as the store keeps it: to the millisecond (QDateTime's precision),
// and the nanoseconds past that millisecond (0 to 999,999), which Firestore
// keeps as well. What this program makes has none; a time read from the
// store keeps them, so that writing it back (an undo) changes nothing.
struct Instant {
    QDateTime time;
    qint32 extraNanos = 0;
};

// One value as the document store keeps it. Lists and maps nest.
class Value {
public:
    enum class Kind { Null, Boolean, Integer, Double, Timestamp, String, List, Map };

    Value() = default;  // null
    Value(Null) {}
    Value(bool b) : m_data(b) {}
    Value(int i) : m_data(qint64(i)) {}
    Value(qint64 i) : m_data(i) {}
    Value(double d) : m_data(d) {}
    Value(const QDateTime& t) : m_data(Instant{t, 0}) {}
    // `extraNanos`: the nanoseconds past the millisecond, 0 to 999,999.
    Value(const QDateTime& t, qint32 extraNanos) : m_data(Instant{t, extraNanos}) {}
    Value(const QString& s) : m_data(s) {}
    Value(QString&& s) : m_data(std::move(s)) {}
    Value(const char* s) = delete;  // say QStringLiteral / QString::fromUtf8
    Value(const ValueList& l) : m_data(std::make_shared<ValueList>(l)) {}
    Value(const ValueMap& m);

    // Converts a QVariant of a supported type; any other type fails with
    // "Unknown type: <type name>".
    static StoreResult<Value> fromVariant(const QVariant& v);

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isString() const { return kind() == Kind::String; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isNumber() const { return kind() == Kind::Integer || kind() == Kind::Double; }

    bool toBool() const { return std::get<bool>(m_data); }
    qint64 toInteger() const { return std::get<qint64>(m_data); }
    double toDouble() const;  // integer or double
    QDateTime toDateTime() const { return std::get<Instant>(m_data).time; }
    qint32 extraNanos() const { return std::get<Instant>(m_data).extraNanos; }
    QString toString() const { return std::get<QString>(m_data); }
    const ValueList& toList() const { return *std::get<std::shared_ptr<ValueList>>(m_data); }
    const ValueMap& toMap() const { return *std::get<std::shared_ptr<ValueMap>>(m_data); }

    // The text a table shows for this value: texts as they are, whole numbers
    // in plain decimal, reals as number texts, booleans as true/false, null as
    // "null", times as ISO 8601 in local time, lists and maps as JSON-like text.
    QString displayText() const;

    // Equal by content; integer 1 and real 1.0 are equal, NaN equals NaN
    // (the store's equality), -0.0 equals 0.0.
    bool operator==(const Value& other) const;

private:
    std::variant<Null, bool, qint64, double, Instant, QString, std::shared_ptr<ValueList>,
                 std::shared_ptr<ValueMap>>
        m_data;
};

// The store's total order of values: null < booleans < numbers (integers and
// reals compared as numbers, NaN first) < times < texts (by UTF-8 bytes)
// < lists < maps.
std::strong_ordering compareValues(const Value& a, const Value& b);

QString kindName(Value::Kind kind);

}  // namespace korvane::store

// A document's fields: name -> value (store/fields.h).
#include "store/fields.h"
