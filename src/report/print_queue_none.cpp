#include "report/print_queue.h"

namespace korvane::report {

// Built where no print queue library is at hand (and on Windows).
bool systemPrintQueueAvailable() { return false; }

bool submitPdfJob(const QString&, const QString&, const QByteArray&, int) { return false; }

}  // namespace korvane::report
