/*
 * Turns a PDF held in memory into page images and paints them on a printer, one sheet per PDF
 * page. Placement is worked out in printer pixels and image resolution separately, so a fine
 * printer gets an enlarged image. A failed check returns false, even after earlier pages were
 * painted.
 */
#include "report/pdf_rendering.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <algorithm>

namespace korvane::report {

namespace {
// Enough for print quality without a page image of hundreds of megabytes.
constexpr double kMaxRenderDpi = 300.0;
}  // namespace

bool renderPdfOnPrinter(const QByteArray& pdf, QPrinter& printer) {
    // Declared before the document that reads from it, so it is destroyed after it.
    QBuffer buffer;
    buffer.setData(pdf);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return false;

    // The document carries its own margins: paint on the whole paper.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRectF paper = printer.pageLayout().fullRectPixels(printer.resolution());
    const double dpi = std::min(double(printer.resolution()), kMaxRenderDpi);
    for (int page = 0; page < document.pageCount(); ++page) {
        // The painter already starts on the first sheet.
        if (page > 0 && !printer.newPage()) return false;
        const QSizeF points = document.pagePointSize(page);
        if (points.isEmpty()) return false;
        // The smaller ratio fits both sides: 800 x 400 points on 4000 x 6000 pixels gives 5, so
        // 4000 x 2000 with 2000 pixels free above and below.
        const double scale =
            std::min(paper.width() / points.width(), paper.height() / points.height());
        const QSizeF size = points * scale;
        const QRectF target(paper.left() + (paper.width() - size.width()) / 2,
                            paper.top() + (paper.height() - size.height()) / 2, size.width(),
                            size.height());
        // A point is 1/72 inch: at 300 dpi, 720 points become 3000 pixels.
        const QImage image = document.render(page, (points * dpi / 72.0).toSize());
        if (image.isNull()) return false;
        painter.drawImage(target, image);
    }
    return painter.end();
}

}  // namespace korvane::report
