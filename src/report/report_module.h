#pragma once

#include <QByteArray>
#include <QFuture>
#include <QStringList>

class QWidget;

namespace korvane::report {

// The schedule report (schedule_report.h) as the application reaches it: the
// code lies in the korvane_report_module module beside the executable, which
// is loaded on the first report, so the PDF, printing and print-queue
// libraries are not loaded at start. Same behaviour as the direct calls; when
// the module cannot be loaded the PDF comes out empty (a failed report) and
// nothing is printed, with the reason on standard error.
QFuture<QByteArray> generateSchedulePdfThroughModule(const QStringList& scheduleRow);
void printScheduleReportThroughModule(QWidget* parent, const QStringList& scheduleRow);

// What the module hands out.
struct ReportEntryPoints {
    QFuture<QByteArray> (*generateSchedulePdf)(const QStringList&);
    void (*printScheduleReport)(QWidget*, const QStringList&);
};
inline constexpr char kReportModuleName[] = "korvane_report_module";
inline constexpr char kReportModuleEntry[] = "korvane_report_entry_points";

}  // namespace korvane::report
