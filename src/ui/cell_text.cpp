#include "ui/cell_text.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace korvane::ui {

namespace {

const QChar kEllipsis(0x2026);

// Where the text may be cut: between graphemes, never inside a number
// (digits with inner separators, as "1,250.5" or "2024-03-01" read).
QList<qsizetype> cutPositions(const QString& text) {
    static const QRegularExpression number(QStringLiteral("\\d+(?:[.,:/-]\\d+)*"));
    QList<bool> insideNumber(text.size() + 1, false);
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        for (qsizetype i = match.capturedStart() + 1; i < match.capturedEnd(); ++i)
            insideNumber[i] = true;
    }
    QList<qsizetype> cuts;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0 && at < text.size(); at = graphemes.toNextBoundary())
        if (!insideNumber[at]) cuts.append(at);
    return cuts;
}

QString cutAt(const QString& text, qsizetype at) {
    QString head = text.left(at);
    while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
    return head + kEllipsis;
}

}  // namespace

bool cellTextFits(const QString& text, const QFont& font, const QSize& size) {
    if (size.width() <= 0 || size.height() <= 0) return text.isEmpty();
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetrics metrics(font);
    if (!shown.contains(QChar::LineSeparator) && metrics.horizontalAdvance(shown) <= size.width())
        return metrics.height() <= size.height();

    // Laid out as the style lays out a wrapping cell: a word longer than the
    // line is not broken, so it makes the text not fit.
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    qreal height = 0;
    bool fits = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(size.width());
        height += line.height();
        if (height > size.height() || line.naturalTextWidth() > size.width()) {
            fits = false;
            break;
        }
    }
    layout.endLayout();
    return fits;
}

QString fitCellText(const QString& text, const QFont& font, const QSize& size) {
    if (cellTextFits(text, font, size)) return text;
    const auto cuts = cutPositions(text);
    // The longest beginning that fits: fitting shrinks as more is kept.
    qsizetype low = 0, high = cuts.size() - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (cellTextFits(cutAt(text, cuts[mid]), font, size))
            low = mid;
        else
            high = mid - 1;
    }
    return cutAt(text, cuts.isEmpty() ? 0 : cuts[low]);
}

}  // namespace korvane::ui
