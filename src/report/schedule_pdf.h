#pragma once

#include <QByteArray>
#include <QStringList>

namespace korvane::report {

// A4 portrait with 2 cm margins, in points.
inline constexpr double kPageWidth = 595.275590551181;
inline constexpr double kPageHeight = 841.8897637795275;
inline constexpr double kPageMargin = 56.69291338582677;
inline constexpr double kContentWidth = kPageWidth - 2 * kPageMargin;

// The seven header texts of the report's table (the seventh cell is empty).
QStringList scheduleReportHeader();

// Lays out the one-page report of a schedule row (task id, frequency, parties,
// priority, resources, status, description; missing texts read as empty).
// `titleFont` is a TrueType font for the title; when it is empty or cannot be
// loaded the title is set in Helvetica. Returns no bytes when the document
// cannot be made.
QByteArray writeSchedulePdf(const QStringList& scheduleRow, const QByteArray& titleFont);

}  // namespace korvane::report
