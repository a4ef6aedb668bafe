/*
 * Reads facts out of PDF bytes in two ways. Words, fonts, page data and plain text are parsed from
 * the output of poppler's command line tools, which runTool starts; rules and ink are measured on
 * the first page, drawn by Qt PDF at kScale. Pixel results are converted back, so callers work in
 * points throughout. A tool that can't run or a page that can't be drawn gives empty or zero
 * results, not an error.
 */
#include "pdf_probe.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace korvane::testing {

namespace {

QString runTool(const QString& tool, QStringList arguments, const QByteArray& pdf) {
    QTemporaryFile file;
    if (!file.open()) return {};
    file.write(pdf);
    // The tool opens the file by name, so the bytes must have left this process's buffer first.
    file.flush();
    arguments.append(file.fileName());
    arguments.append(QStringLiteral("-"));
    // The "-" sends pdftotext's result to standard output; the other two print there anyway and
    // take no output file.
    if (tool == QLatin1String("pdffonts") || tool == QLatin1String("pdfinfo"))
        arguments.removeLast();
    QProcess process;
    process.start(tool, arguments);
    // Also false when the tool could not be started, so a missing tool reads as empty output.
    if (!process.waitForFinished(30000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

QList<PdfWord> pdfWords(const QByteArray& pdf) {
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<PdfWord> words;
    const QString html = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox")}, pdf);
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(5);
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        words.append({text, m.captured(1).toDouble(), m.captured(2).toDouble(),
                      m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

QList<PdfFontUse> pdfFonts(const QByteArray& pdf) {
    QList<PdfFontUse> fonts;
    const QStringList lines = runTool(QStringLiteral("pdffonts"), {}, pdf).split(QLatin1Char('\n'));
    // The first two lines are the column titles and a row of dashes.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        // name type... encoding emb sub uni object ID: read from the right.
        const QStringList f = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The type may hold spaces, so only the right end is fixed: emb, sub, uni and the two
        // numbers of the object ID. That puts emb at size - 5, or index 3 of 8 fields. Short
        // lines, such as the empty last one, are skipped.
        if (f.size() < 7) continue;
        QString name = f.first();
        // A subset prefix is six letters and a plus: "ABCDEF+Sans" becomes "Sans".
        if (name.size() > 7 && name[6] == QLatin1Char('+')) name = name.mid(7);
        fonts.append({name, f[f.size() - 5] == QLatin1String("yes")});
    }
    return fonts;
}

PdfPage pdfPages(const QByteArray& pdf) {
    PdfPage page;
    const QString info = runTool(QStringLiteral("pdfinfo"), {}, pdf);
    static const QRegularExpression pages(QStringLiteral(R"(Pages:\s+(\d+))"));
    static const QRegularExpression size(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"));
    // Without a match the fields keep their zeros.
    if (const auto m = pages.match(info); m.hasMatch()) page.pages = m.captured(1).toInt();
    if (const auto m = size.match(info); m.hasMatch()) {
        page.width = m.captured(1).toDouble();
        page.height = m.captured(2).toDouble();
    }
    return page;
}

QString pdfText(const QByteArray& pdf) { return runTool(QStringLiteral("pdftotext"), {}, pdf); }

namespace {

constexpr double kScale = 4.0;  // pixels per point

// The first page at kScale, laid on white paper (pages render on a
// transparent ground).
QImage renderedPage(const QByteArray& pdf) {
    // Declared before the document, which reads from it, so that it is destroyed later.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.pageCount() < 1) return {};
    const QSizeF points = document.pagePointSize(0);
    const QImage page = document.render(0, (points * kScale).toSize());
    QImage image(page.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // The temporary painter ends with this statement, before the image is returned.
    QPainter(&image).drawImage(0, 0, page);
    return image;
}

}  // namespace

QList<double> verticalRulesAt(const QByteArray& pdf, double y) {
    const QImage image = renderedPage(pdf);
    if (image.isNull()) return {};
    // Picks a single pixel row, so y must lie on the page: 100 points is row 400.
    const int row = int(y * kScale);
    QList<double> rules;
    int runStart = -1;
    // Goes one step past the last column, where dark is false, so a line touching the right edge
    // is closed too.
    for (int x = 0; x <= image.width(); ++x) {
        const bool dark = x < image.width() && qGray(image.pixel(x, row)) < 128;
        if (dark && runStart < 0) runStart = x;
        if (!dark && runStart >= 0) {
            // Gives the middle of the line in points: dark columns 400 to 403 end at x = 404, and
            // (400 + 404) / 2 / 4 = 100.5.
            rules.append((runStart + x) / 2.0 / kScale);
            runStart = -1;
        }
    }
    return rules;
}

double inkIn(const QByteArray& pdf, const QRectF& box) {
    const QImage image = renderedPage(pdf);
    // Clipping keeps the pixel reads inside the image, and the share then refers to the visible
    // part of the box. A page that could not be drawn leaves an empty rectangle and gives 0.
    const QRect pixels =
        QRectF(box.topLeft() * kScale, box.size() * kScale).toRect() & image.rect();
    if (pixels.isEmpty()) return 0;
    int dark = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    // A box of 10 by 5 points covers 40 by 20 pixels; 200 dark ones give 0.25.
    return double(dark) / (pixels.width() * pixels.height());
}

QByteArray titleFontBytes() {
    QFile file(QStringLiteral(KORVANE_TITLE_FONT_FILE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace korvane::testing
