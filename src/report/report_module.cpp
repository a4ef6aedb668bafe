/*
 * Forwards report calls through a table of function pointers obtained from the loaded module, and
 * copes with a null table.
 */
#include "report/report_module.h"

#include "core/module_loader.h"

namespace korvane::report {

namespace {

const ReportEntryPoints* entryPoints() {
    return core::moduleEntryPoints<ReportEntryPoints>(kReportModuleName, kReportModuleEntry,
                                                      "report");
}

}  // namespace

// Without the table the future returned is already finished, so a caller waiting on it gets the
// empty result at once.
QFuture<QByteArray> generateSchedulePdfThroughModule(const QStringList& scheduleRow) {
    if (const auto* entries = entryPoints()) return entries->generateSchedulePdf(scheduleRow);
    return QtFuture::makeReadyFuture(QByteArray());
}

void printScheduleReportThroughModule(QWidget* parent, const QStringList& scheduleRow) {
    if (const auto* entries = entryPoints()) entries->printScheduleReport(parent, scheduleRow);
}

}  // namespace korvane::report
