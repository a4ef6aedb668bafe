#pragma once

#include <QByteArray>
#include <QString>

namespace korvane::report {

// The operating system's print queue, where the PDF goes as it is (CUPS on
// Linux). Without one, pages are rendered onto the printer instead.
bool systemPrintQueueAvailable();

// Hands `pdf` to the queue of `printerName` as one job titled `title`.
// Blocks while the document is sent: call it off the UI thread.
bool submitPdfJob(const QString& printerName, const QString& title, const QByteArray& pdf,
                  int copies);

}  // namespace korvane::report
