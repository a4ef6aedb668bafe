#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

namespace korvane::testing {

// What the poppler tools and Qt PDF see in a PDF: its words with their boxes
// (points, origin at the top left), its fonts, its pages and its ruling.
struct PdfWord {
    QString text;
    double xMin, yMin, xMax, yMax;
};

struct PdfFontUse {
    QString name;  // without the subset prefix
    bool embedded;
};

struct PdfPage {
    int pages = 0;
    double width = 0, height = 0;  // of the first page
};

QList<PdfWord> pdfWords(const QByteArray& pdf);
QList<PdfFontUse> pdfFonts(const QByteArray& pdf);
PdfPage pdfPages(const QByteArray& pdf);
// The plain text of the document.
QString pdfText(const QByteArray& pdf);
// The x positions (points) of the dark vertical lines crossing the page at
// height `y` (points from the top): the table's rules.
QList<double> verticalRulesAt(const QByteArray& pdf, double y);

// The share of dark pixels inside `box` (points from the top left).
double inkIn(const QByteArray& pdf, const QRectF& box);

// The title font of the test fixture.
QByteArray titleFontBytes();

}  // namespace korvane::testing
