#include "ui/pinned_columns.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>

namespace korvane::ui {

PinnedColumns::PinnedColumns(QTableView* table, int textColumns)
    : QTableView(table), m_table(table), m_textColumns(textColumns) {
    setObjectName(QStringLiteral("pinnedColumns"));
    setModel(table->model());
    setSelectionModel(table->selectionModel());
    setItemDelegate(table->itemDelegate());
    // The keys stay with the table, which moves the shared current cell.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(table->verticalHeader()->defaultSectionSize());
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    // Opaque, so the texts scrolled beneath do not show through; the left
    // line closes the last text cell showing beside it.
    setStyleSheet(
        QStringLiteral("korvane--ui--PinnedColumns { gridline-color: black; border: none;"
                       " border-left: 1px solid black; background: palette(window); }"));

    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
            &QScrollBar::setValue);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, table->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(table->verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int size) { setRowHeight(row, size); });
    connect(this, &QAbstractItemView::clicked, this, &PinnedColumns::cellClicked);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, viewport(),
            qOverload<>(&QWidget::update));
    table->installEventFilter(this);
    hide();
}

bool PinnedColumns::showsCurrentCell(const QWidget* view, const QModelIndex& index) {
    const auto* pinned = qobject_cast<const PinnedColumns*>(view);
    return pinned && pinned->m_table->hasFocus() && pinned->currentIndex() == index;
}

bool PinnedColumns::eventFilter(QObject* watched, QEvent* event) {
    // The focus ring follows the table's focus.
    if (watched == m_table &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        viewport()->update();
    return QTableView::eventFilter(watched, event);
}

void PinnedColumns::follow() {
    const QHeaderView* header = m_table->horizontalHeader();
    const QRect viewport = m_table->viewport()->geometry();
    int width = 1;  // the left line
    for (int c = 0; c < model()->columnCount(); ++c) {
        setColumnHidden(c, c < m_textColumns);
        if (c < m_textColumns) continue;
        setColumnWidth(c, header->sectionSize(c));
        width += header->sectionSize(c);
    }
    const bool scrolls = header->length() > viewport.width();
    if (!scrolls || width > viewport.width()) {
        hide();
        return;
    }
    horizontalHeader()->setVisible(header->isVisible());
    if (header->isVisible()) horizontalHeader()->setFixedHeight(header->height());
    setGeometry(viewport.right() + 1 - width, 0, width, viewport.bottom() + 1);
    verticalScrollBar()->setValue(m_table->verticalScrollBar()->value());
    show();
    raise();
}

}  // namespace korvane::ui
