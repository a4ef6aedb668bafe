#include "report/report_module.h"

#include <cstdio>

#include "core/module_loader.h"

namespace korvane::report {

namespace {

const ReportEntryPoints* entryPoints() {
    static const ReportEntryPoints* const entries = []() -> const ReportEntryPoints* {
        const auto entry = core::loadModuleEntry(kReportModuleName, kReportModuleEntry);
        if (entry) return reinterpret_cast<const ReportEntryPoints* (*)()>(*entry)();
        std::fprintf(stderr, "The report module cannot be loaded: %s\n",
                     entry.error().toUtf8().constData());
        return nullptr;
    }();
    return entries;
}

}  // namespace

QFuture<QByteArray> generateSchedulePdfThroughModule(const QStringList& scheduleRow) {
    if (const auto* entries = entryPoints()) return entries->generateSchedulePdf(scheduleRow);
    return QtFuture::makeReadyFuture(QByteArray());
}

void printScheduleReportThroughModule(QWidget* parent, const QStringList& scheduleRow) {
    if (const auto* entries = entryPoints()) entries->printScheduleReport(parent, scheduleRow);
}

}  // namespace korvane::report
