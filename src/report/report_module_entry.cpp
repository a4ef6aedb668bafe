// The entry point of the korvane_report_module module (see report_module.h).
#include "report/report_module.h"
#include "report/schedule_report.h"

extern "C" Q_DECL_EXPORT const korvane::report::ReportEntryPoints* korvane_report_entry_points() {
    static const korvane::report::ReportEntryPoints entries{&korvane::report::generateSchedulePdf,
                                                            &korvane::report::printScheduleReport};
    return &entries;
}
