#include "ui/cell_text.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QTextLayout>

namespace korvane::ui {

namespace {

const QChar kEllipsis(0x2026);

struct Part {
    QString text;
    bool number;
};

// Splits the text into numbers (digits with an optional sign and inner
// separators) and the text between them.
QList<Part> splitNumbers(const QString& text) {
    static const QRegularExpression number(QStringLiteral("[-+]?\\d+(?:[.,]\\d+)*"));
    QList<Part> parts;
    qsizetype at = 0;
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        if (match.capturedStart() > at)
            parts.append({text.mid(at, match.capturedStart() - at), false});
        parts.append({match.captured(), true});
        at = match.capturedEnd();
    }
    if (at < text.size()) parts.append({text.mid(at), false});
    return parts;
}

// The parts with only the first `keep` characters of the non-number text.
QString keepingNumbers(const QList<Part>& parts, qsizetype keep) {
    QString out;
    for (const auto& part : parts) {
        if (part.number) {
            out += part.text;
        } else if (keep >= part.text.size()) {
            out += part.text;
            keep -= part.text.size();
        } else {
            if (!out.endsWith(kEllipsis)) out += part.text.left(keep) + kEllipsis;
            keep = 0;
        }
    }
    return out;
}

}  // namespace

bool cellTextFits(const QString& text, const QFont& font, const QSize& size) {
    if (size.width() <= 0 || size.height() <= 0) return text.isEmpty();
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetrics metrics(font);
    if (!shown.contains(QChar::LineSeparator) && metrics.horizontalAdvance(shown) <= size.width())
        return metrics.height() <= size.height();

    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    bool fits = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(size.width());
        height += line.height();
        if (height > size.height()) {
            fits = false;
            break;
        }
    }
    layout.endLayout();
    return fits;
}

QString fitCellText(const QString& text, const QFont& font, const QSize& size) {
    if (cellTextFits(text, font, size)) return text;
    const auto parts = splitNumbers(text);
    qsizetype other = 0;
    bool hasNumber = false;
    for (const auto& part : parts) {
        if (part.number)
            hasNumber = true;
        else
            other += part.text.size();
    }
    if (!hasNumber || !cellTextFits(keepingNumbers(parts, 0), font, size)) return text;
    // The most of the other text that still fits: fitting shrinks as more is kept.
    qsizetype low = 0, high = other;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (cellTextFits(keepingNumbers(parts, mid), font, size))
            low = mid;
        else
            high = mid - 1;
    }
    return keepingNumbers(parts, low);
}

}  // namespace korvane::ui
