#include "report/report_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <cstdio>

namespace korvane::report {

namespace {

const ReportEntryPoints* entryPoints() {
    static const ReportEntryPoints* const entries = []() -> const ReportEntryPoints* {
        QLibrary module(QDir(QCoreApplication::applicationDirPath())
                            .filePath(QLatin1String(kReportModuleName)));
        // Print jobs and their dialogs outlive any call into the module.
        module.setLoadHints(QLibrary::PreventUnloadHint);
        using Entry = const ReportEntryPoints* (*)();
        if (auto entry = reinterpret_cast<Entry>(module.resolve(kReportModuleEntry)))
            return entry();
        std::fprintf(stderr, "The report module cannot be loaded: %s\n",
                     module.errorString().toUtf8().constData());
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
