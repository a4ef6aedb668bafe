#include "update/notes_view.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <algorithm>

namespace korvane::update {

namespace {

constexpr int kDot = 4;
constexpr int kGap = 10;
constexpr int kPreferredWidth = 480;
const QColor kDotColour(0xBD, 0xBD, 0xBD);
const QColor kTextColour(0x75, 0x75, 0x75);

// Lays `text` out at `width`; returns its height.
int layOut(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return qCeil(height);
}

}  // namespace

NotesView::NotesView(QStringList notes, QWidget* parent)
    : QWidget(parent), m_notes(std::move(notes)) {
    setObjectName(QStringLiteral("updateNotes"));
    setAccessibleName(QStringLiteral("Release notes"));
    setAccessibleDescription(m_notes.join(u'\n'));
    // The height follows the width it is given (resizeEvent), not a height
    // for each width a layout may try: each width breaks every line anew.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(estimatedHeight());
}

NotesView::~NotesView() = default;

int NotesView::textWidth(int width) const { return std::max(1, width - kDot - kGap); }

const NotesView::Rows& NotesView::rowsFor(int width) const {
    if (m_rows.width == width) return m_rows;
    if (m_rows.layouts.empty()) {
        // Shaped once: a layout at another width only breaks the lines anew.
        m_rows.layouts.reserve(size_t(m_notes.size()));
        for (const QString& note : m_notes) {
            // Line ends in a note end its lines here too.
            QString shown = note;
            shown.replace(u'\n', QChar::LineSeparator);
            m_rows.layouts.push_back(std::make_unique<QTextLayout>(shown, font()));
            m_rows.layouts.back()->setCacheEnabled(true);
        }
    }
    m_rows.width = width;
    m_rows.tops.clear();
    m_rows.tops.reserve(m_rows.layouts.size() + 1);
    int top = 0;
    for (const auto& layout : m_rows.layouts) {
        m_rows.tops.push_back(top);
        top += std::max(layOut(*layout, textWidth(width)), fontMetrics().height());
    }
    m_rows.tops.push_back(top);
    return m_rows;
}

// One line a note until the width is known.
int NotesView::estimatedHeight() const { return int(m_notes.size()) * fontMetrics().height(); }

QSize NotesView::sizeHint() const {
    if (m_notes.isEmpty()) return {0, 0};
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (const QString& note : m_notes) {
        widest = std::max(widest, metrics.horizontalAdvance(note));
        if (widest >= kPreferredWidth) break;
    }
    return {std::min(widest, kPreferredWidth) + kDot + kGap + 1, height()};
}

QSize NotesView::minimumSizeHint() const {
    return {kDot + kGap + fontMetrics().averageCharWidth() * 10, height()};
}

void NotesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_notes.isEmpty() || event->size().width() == event->oldSize().width() || m_settling)
        return;
    // Once for the width the dialog settles on, not for each one its layout
    // passes through while it opens.
    m_settling = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_settling = false;
            setFixedHeight(rowsFor(width()).tops.back());
        },
        Qt::QueuedConnection);
}

void NotesView::paintEvent(QPaintEvent* event) {
    if (m_notes.isEmpty()) return;
    const Rows& rows = rowsFor(width());
    QPainter painter(this);
    const QRect dirty = event->rect();
    // The first row that reaches into the part to paint, and on until one starts below it.
    auto first = std::upper_bound(rows.tops.begin(), rows.tops.end() - 1, dirty.top());
    size_t i = size_t(std::max<std::ptrdiff_t>(0, (first - rows.tops.begin()) - 1));
    for (; i < rows.layouts.size() && rows.tops[i] <= dirty.bottom(); ++i) {
        const int top = rows.tops[i];
        const int height = rows.tops[i + 1] - top;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kDotColour);
        painter.drawEllipse(QRect(0, top + (height - kDot) / 2, kDot, kDot));
        painter.setPen(kTextColour);
        rows.layouts[i]->draw(&painter, QPointF(kDot + kGap, top));
    }
}

void NotesView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_rows = Rows();
        setFixedHeight(m_notes.isEmpty() ? 0 : rowsFor(width()).tops.back());
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

}  // namespace korvane::update
