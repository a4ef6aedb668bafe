#include "ui/ruled_table.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "ui/icons.h"

namespace korvane::ui {

namespace {

// Paints the action cells as icon buttons; text cells paint as usual.
class ActionCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QVariant action = index.data(RowTableModel::ActionRole);
        if (!action.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const int glyphSize = 24;
        const QRect button(option.rect.center() - QPoint(glyphSize / 2 + 6, glyphSize / 2 + 6),
                           QSize(glyphSize + 12, glyphSize + 12));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_HasFocus) {
            QColor ring = option.palette.color(QPalette::Highlight);
            ring.setAlpha(90);
            painter->setPen(Qt::NoPen);
            painter->setBrush(ring);
            painter->drawEllipse(button);
        }
        painter->setFont(iconFont(glyphSize));
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(button, Qt::AlignCenter,
                          rowActionGlyph(static_cast<RowAction>(action.toInt())));
        painter->restore();
    }
};

}  // namespace

RuledTable::RuledTable(int textColumns, QList<RowAction> actions, QWidget* parent)
    : QTableView(parent), m_model(new RowTableModel(textColumns, std::move(actions), this)) {
    setObjectName(QStringLiteral("ruledTable"));
    setModel(m_model);
    setItemDelegate(new ActionCellDelegate(this));

    // The grid draws each cell's right and bottom line; the frame adds the
    // top and left ones, so every line is 1 px.
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setStyleSheet(QStringLiteral(
        "korvane--ui--RuledTable { gridline-color: black; border: none;"
        " border-top: 1px solid black; border-left: 1px solid black; background: transparent; }"
        "korvane--ui--RuledTable QHeaderView::section { border: none;"
        " border-right: 1px solid black; border-bottom: 1px solid black; padding: 4px; }"));

    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setVisible(false);
    horizontalHeader()->setHighlightSections(false);
    // Uniform fixed heights keep the view from measuring rows it does not show.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setVisible(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setWordWrap(true);
    setTextElideMode(Qt::ElideRight);
    // Tab leaves the table; arrow keys move between its cells.
    setTabKeyNavigation(false);
    setAccessibleName(QStringLiteral("Table"));

    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { triggerAction(index); });
}

void RuledTable::setColumnTitles(const QStringList& titles) {
    m_model->setColumnTitles(titles);
    horizontalHeader()->setVisible(true);
}

bool RuledTable::triggerAction(const QModelIndex& index) {
    const auto action = m_model->actionAt(index);
    if (!action) return false;
    emit actionTriggered(*action, index.row(), m_model->rows().at(index.row()));
    return true;
}

void RuledTable::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (triggerAction(currentIndex())) {
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace korvane::ui
