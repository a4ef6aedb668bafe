/*
 * Sends a PDF to the default CUPS server as a job with one document. The job must exist before its
 * document is started, written and finished, in that order. Success is reported only when the
 * finishing step succeeds too.
 */
#include <cups/cups.h>

#include "report/print_queue.h"

namespace korvane::report {

bool systemPrintQueueAvailable() { return true; }

bool submitPdfJob(const QString& printerName, const QString& title, const QByteArray& pdf,
                  int copies) {
    // The dialog may name an instance ("queue/instance"); the job goes to its queue.
    const QByteArray queue = printerName.section(QLatin1Char('/'), 0, 0).toUtf8();
    const QByteArray name = title.toUtf8();
    if (queue.isEmpty()) return false;

    cups_option_t* options = nullptr;
    int optionCount = 0;
    // For one copy or fewer no option is sent, which leaves the count to the queue's default.
    if (copies > 1)
        optionCount =
            cupsAddOption("copies", QByteArray::number(copies).constData(), optionCount, &options);

    bool sent = false;
    const int job =
        cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), name.constData(), optionCount, options);
    // Zero means no job was created, so there is nothing to cancel.
    if (job > 0) {
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), job, name.constData(),
                              CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE &&
            cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(),
                                 static_cast<size_t>(pdf.size())) == HTTP_STATUS_CONTINUE) {
            // IPP numbers its success statuses lowest, so a larger value is a failure.
            sent = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) <=
                   IPP_STATUS_OK_EVENTS_COMPLETE;
        }
        if (!sent) cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job, 0);
    }
    // Reached on success and failure alike, since the option list is allocated by CUPS.
    cupsFreeOptions(optionCount, options);
    return sent;
}

}  // namespace korvane::report
