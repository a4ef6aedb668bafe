/*
 * Joins the title font, the PDF writer and the print job into the two calls that other code uses
 * for schedule reports.
 */
#include "report/schedule_report.h"

#include <QFuture>

#include "report/schedule_pdf.h"
#include "report/schedule_print_job.h"
#include "report/title_font_loader.h"

namespace korvane::report {

QFuture<QByteArray> generateSchedulePdf(const QStringList& scheduleRow) {
    TitleFontLoader& loader = TitleFontLoader::instance();
    // The row is captured by value because the font may arrive after the caller's list is gone.
    return loader.titleFont().then(&loader, [scheduleRow](const QByteArray& titleFont) {
        return writeSchedulePdf(scheduleRow, titleFont);
    });
}

void printScheduleReport(QWidget* parent, const QStringList& scheduleRow) {
    auto* job = new SchedulePrintJob(parent, scheduleRow);
    job->start();
}

}  // namespace korvane::report
