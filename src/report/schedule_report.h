#pragma once

#include <QByteArray>
#include <QFuture>
#include <QStringList>

class QWidget;

namespace korvane::report {

// The one-page PDF of one schedule row (the seven texts task id, frequency,
// parties, priority, resources, status, description). Waits for the title
// font (download or memory) before laying out the page.
QFuture<QByteArray> generateSchedulePdf(const QStringList& scheduleRow);

// Makes the report of the row and hands it to the system print dialog over
// `parent`. The outcome is not reported; the caller's dialog stays open.
void printScheduleReport(QWidget* parent, const QStringList& scheduleRow);

}  // namespace korvane::report
