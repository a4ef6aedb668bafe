/*
 * Shows a caption and a day as one button and keeps the button's text in step with the day. A
 * click runs pick(), which hands the picker a callback; a chosen day comes back through it to
 * setDate(), the one place that changes the day and tells listeners.
 */
#include "ui/date_box.h"

#include <QPainter>
#include <QPointer>

#include "core/day_text.h"
#include "ui/date_picker.h"
#include "ui/icons.h"

namespace korvane::ui {

namespace {
constexpr int kIconSize = 24;
constexpr int kPadding = 12;
constexpr qreal kRadius = 5;
}  // namespace

DateBox::DateBox(const QString& name, const QString& caption, QWidget* parent)
    : QAbstractButton(parent), m_caption(caption) {
    setObjectName(name);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(m_caption);
    connect(this, &QAbstractButton::clicked, this, &DateBox::pick);
}

void DateBox::setDate(const QDate& date) {
    // Setting the same day again emits nothing, so a listener that sets the day back does not
    // start a loop.
    if (date == m_date) return;
    m_date = date;
    // The button's text is what a screen reader speaks.
    setText(m_caption + core::dayText(m_date));
    update();
    emit dateChanged(m_date);
}

void DateBox::pick() {
    const DatePickRequest request{m_date, m_first, QDate::currentDate()};
    // The box may be destroyed while the picker is open, so the callback holds a guarded pointer.
    // A cancelled pick brings no day.
    DatePicker::current().pick(this, request, [self = QPointer(this)](std::optional<QDate> day) {
        if (self && day && day->isValid()) self->setDate(*day);
    });
}

QSize DateBox::sizeHint() const {
    const QFontMetrics fm(font());
    const int height = std::max(fm.height(), kIconSize) + 2 * kPadding;
    // Three paddings: left of the text, between text and icon, and right of the icon.
    return {fm.horizontalAdvance(text()) + kIconSize + 3 * kPadding, height};
}

QSize DateBox::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return {kIconSize + 2 * kPadding, std::max(fm.height(), kIconSize) + 2 * kPadding};
}

void DateBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor outline = hasFocus() ? palette().color(QPalette::Highlight) : QColor(Qt::gray);
    if (isDown()) p.fillRect(rect(), palette().color(QPalette::Midlight));
    p.setPen(QPen(outline, hasFocus() ? 2 : 1));
    p.drawRoundedRect(frame, kRadius, kRadius);

    const QRect inner = rect().adjusted(kPadding, 0, -kPadding, 0);
    // QRect::right() is the last column inside, hence the + 1: in a box 200 wide it is 187, and
    // the icon covers columns 164 to 187.
    const QRect iconRect(inner.right() - kIconSize + 1, (height() - kIconSize) / 2, kIconSize,
                         kIconSize);
    p.setPen(palette().color(QPalette::WindowText));
    const QRect textRect = inner.adjusted(0, 0, -(kIconSize + kPadding), 0);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    materialIcon(QStringLiteral("calendar_today"), palette().color(QPalette::WindowText), kIconSize)
        .paint(&p, iconRect);
}

}  // namespace korvane::ui
