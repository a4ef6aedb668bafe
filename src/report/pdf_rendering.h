#pragma once

#include <QByteArray>

class QPrinter;

namespace korvane::report {

// Paints every page of `pdf` onto `printer`, each scaled to fit the paper
// and centred. For printers that take no PDF of their own.
bool renderPdfOnPrinter(const QByteArray& pdf, QPrinter& printer);

}  // namespace korvane::report
