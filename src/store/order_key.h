#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

#include "store/value.h"

namespace korvane::store {

// A byte string whose memcmp order is the store's value order and whose
// equality is the store's equality (1 == 1.0, -0.0 == 0.0, NaN == NaN), so
// one index serves both ordered and equality reads, and a list keeps its
// rows in order by it.
QByteArray orderKey(const Value& value);
// The same, appended to `out`; and that of a text given as UTF-8.
void appendOrderKey(QByteArray& out, const Value& value);
void appendTextOrderKey(QByteArray& out, QByteArrayView utf8);
// The number an order key of a number stands for; nothing for any other key.
std::optional<Value> numberOfOrderKey(QByteArrayView key);

}  // namespace korvane::store
