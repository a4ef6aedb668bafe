/*
 * Takes one schedule report from PDF bytes to a chosen file, the system print queue or the printer
 * itself. Control runs from start() through onDocument() and onDialogAnswer() to deliver(), and
 * both an early stop and a finished delivery go through end(). The bytes and the QPrinter are kept
 * in members because deliver() needs them once the dialog has answered.
 */
#include "report/schedule_print_job.h"

#include <QFuture>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QSaveFile>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "core/guarded_then.h"
#include "report/pdf_rendering.h"
#include "report/print_dialog.h"
#include "report/print_queue.h"
#include "report/schedule_report.h"

namespace korvane::report {

namespace {
const QString kJobName = QStringLiteral("Document");
}

// m_parent turns null when the widget is destroyed, so m_hadParent is what tells a closed dialog
// from a job that never had a parent, which still prints. The widget does not own the job.
SchedulePrintJob::SchedulePrintJob(QWidget* parent, QStringList scheduleRow)
    : m_parent(parent), m_hadParent(parent != nullptr), m_row(std::move(scheduleRow)) {
    setObjectName(QStringLiteral("schedulePrintJob"));
}

SchedulePrintJob::~SchedulePrintJob() = default;

void SchedulePrintJob::start() {
    core::thenGuarded(generateSchedulePdf(m_row), this,
                      [this](const QByteArray& pdf) { onDocument(pdf); });
}

void SchedulePrintJob::onDocument(const QByteArray& pdf) {
    // Nothing to print, or the dialog that asked for it is gone.
    if (pdf.isEmpty() || (m_hadParent && !m_parent)) {
        end();
        return;
    }
    m_pdf = pdf;
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setDocName(kJobName);
    m_printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
    // The answer may arrive after the job is gone; the guarded pointer then makes it a no-op.
    QPointer<SchedulePrintJob> self(this);
    PrintDialogSeam::current().open(m_printer.get(), m_parent, [self](bool accepted) {
        if (self) self->onDialogAnswer(accepted);
    });
}

void SchedulePrintJob::onDialogAnswer(bool accepted) {
    if (!accepted)
        end();
    else
        deliver();
}

void SchedulePrintJob::deliver() {
    // "Print to file" gets the report's own bytes, whatever paper was chosen.
    const QString file = m_printer->outputFileName();
    if (m_printer->outputFormat() == QPrinter::PdfFormat && !file.isEmpty()) {
        QSaveFile out(file);
        // Without commit() QSaveFile drops what was written, so a short write leaves an existing
        // file as it was.
        if (out.open(QIODevice::WriteOnly) && out.write(m_pdf) == m_pdf.size()) out.commit();
        end();
        return;
    }
    const QString printer = m_printer->printerName();
    if (systemPrintQueueAvailable() && !printer.isEmpty()) {
        // The worker gets its own copies and so touches neither the job nor its QPrinter.
        const QByteArray pdf = m_pdf;
        const int copies = m_printer->copyCount();
        core::thenGuarded(QtConcurrent::run([printer, pdf, copies] {
                              return submitPdfJob(printer, kJobName, pdf, copies);
                          }),
                          this, [this](bool) { end(); });
        return;
    }
    renderPdfOnPrinter(m_pdf, *m_printer);
    end();
}

// Deletion waits for the event loop, so the calling method can still return through this object.
void SchedulePrintJob::end() {
    emit finished();
    deleteLater();
}

}  // namespace korvane::report
