#pragma once

#include <QDate>
#include <QString>

namespace korvane::core {

// A day as yyyy-MM-dd, the year zero-filled to at least four digits.
QString dayText(const QDate& day);

}  // namespace korvane::core
