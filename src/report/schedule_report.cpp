#include "report/schedule_report.h"

#include <QFuture>

namespace korvane::report {

// Placeholder until the report lands: no document, no print dialog.
QFuture<QByteArray> generateSchedulePdf(const QStringList&) { return QtFuture::makeReadyFuture(QByteArray()); }

void printScheduleReport(QWidget*, const QStringList&) {}

}  // namespace korvane::report
