/*
 * Measures and paints wrapped plain text with QTextLayout in place of QLabel's own layout. The
 * size hints and the painting share one line-breaking routine, so the height asked for fits the
 * lines drawn.
 */
#include "ui/wrapping_label.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace korvane::ui {

namespace {

// Wide enough to read a sentence in, narrow enough for any dialog.
constexpr int kPreferredWidth = 480;

QTextOption wrapping(Qt::Alignment alignment) {
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

}  // namespace

// A layout asks for heightForWidth() only if the size policy says so, hence the flag on the
// policy.
WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Stacks the lines from the top, each placed at the summed height of those before it. The result
// is at least one font line high, even for an empty text.
QSizeF WrappingLabel::laidOut(QTextLayout& layout, qreal width) const {
    layout.setTextOption(wrapping(alignment()));
    qreal height = 0, widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, std::max(height, qreal(fontMetrics().height()))};
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // At least 1 px, so a width smaller than the margins still gives a usable line width.
    const int inner = std::max(1, width - m.left() - m.right() - 2 * margin());
    QTextLayout layout(text(), font());
    return int(std::ceil(laidOut(layout, inner).height())) + m.top() + m.bottom() + 2 * margin();
}

// A text 200 px long asks for 200 px plus margins; one of 1200 px asks for 480 plus margins and
// the height of its wrapped lines.
QSize WrappingLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const int natural = int(std::ceil(fontMetrics().horizontalAdvance(text())));
    const int width = std::min(natural, kPreferredWidth) + m.left() + m.right() + 2 * margin();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    const int width = std::min(sizeHint().width(), 4 * fontMetrics().averageCharWidth());
    return {width, fontMetrics().height()};
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRectF area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextLayout layout(text(), font());
    laidOut(layout, area.width());
    layout.draw(&painter, area.topLeft());
}

}  // namespace korvane::ui
