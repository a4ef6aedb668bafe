#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "store/value.h"

namespace korvane::store {

// What an aggregation counts and adds up, answered by the store from its
// index instead of a read of every document.
struct AggregateQuery {
    // Only the documents whose `field` equals `value` exactly; none: every
    // document of the collection.
    struct Equals {
        QString field;
        Value value;
    };
    std::optional<Equals> where;
    // Fields whose numbers are added up, one sum each. A value that is no
    // number (or a document without the field) adds nothing.
    QStringList sums;
};

struct AggregateResult {
    qint64 count = 0;  // the documents that match
    // One per AggregateQuery::sums, in that order: a whole number while every
    // number added was one and the total fits, a real otherwise; 0 when
    // nothing was added.
    QList<Value> sums;
};

// Adds numbers the way the store's sum does: whole numbers stay whole until
// a real comes or the total leaves the 64-bit range, then it goes on in reals.
class NumberSum {
public:
    void add(const Value& value);  // anything but a number is skipped
    Value total() const;

private:
    qint64 m_whole = 0;
    double m_real = 0;
    bool m_inReals = false;
};

}  // namespace korvane::store
