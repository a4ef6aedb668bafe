#include "ui/ruled_table.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "ui/cell_text.h"
#include "ui/icons.h"
#include "ui/pinned_columns.h"

namespace korvane::ui {

namespace {

// Paints the action cells as icon buttons. Text cells paint as usual, but a
// text that does not fit keeps its numbers whole where the cell allows, and
// shows whole as the cell's tool tip.
class ActionCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || index.data(RowTableModel::ActionRole).isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem cell = option;
        QStyledItemDelegate::initStyleOption(&cell, index);
        const QString whole = cell.text;
        if (!whole.isEmpty() && !cellTextFits(whole, cell.font, textArea(cell))) {
            QToolTip::showText(event->globalPos(), whole, view->viewport(), option.rect);
        } else {
            QToolTip::hideText();
        }
        return true;
    }

    // Measured on the whole text: rows grown to fit it show it all.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        QStyledItemDelegate::initStyleOption(&cell, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), widget);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->rect.isEmpty() || option->text.isEmpty()) return;
        option->text = fitCellText(option->text, option->font, textArea(*option));
    }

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
        if ((option.state & QStyle::State_HasFocus) ||
            PinnedColumns::showsCurrentCell(option.widget, index)) {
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

private:
    // Where the style lays the text out: the text rectangle less its side margins.
    static QSize textArea(const QStyleOptionViewItem& option) {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        return style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget)
            .adjusted(margin, 0, -margin, 0)
            .size();
    }
};

}  // namespace

RuledTable::RuledTable(int textColumns, QList<RowAction> actions, QWidget* parent)
    : QTableView(parent), m_model(new RowTableModel(textColumns, std::move(actions), this)) {
    setObjectName(QStringLiteral("ruledTable"));
    setModel(m_model);
    // Which record the current row shows, learnt whenever it changes: a
    // source's rows have changed by the time a reset is told.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                m_currentIdentity.reset();
                if (current.isValid() && m_model->hasSource())
                    m_currentIdentity = m_model->source().identity(current.row());
            });
    setItemDelegate(new ActionCellDelegate(this));

    // The grid draws each cell's right and bottom line; paintEvent adds the
    // outer top and left ones, so every line is 1 px and ends with the rows.
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral(
        "korvane--ui--RuledTable { gridline-color: black; border: none; background: transparent; }"
        "korvane--ui--RuledTable QHeaderView::section { border: none; border-top: 1px solid black;"
        " border-right: 1px solid black; border-bottom: 1px solid black; padding: 4px; }"
        "korvane--ui--RuledTable QHeaderView::section:first { border-left: 1px solid black; }"));

    // Widths are set by fitColumns().
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setVisible(false);
    horizontalHeader()->setHighlightSections(false);
    // Uniform fixed heights keep the view from measuring rows it does not show.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setVisible(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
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
    if (!m_model->actions().isEmpty()) {
        m_pinned = new PinnedColumns(this, m_model->textColumnCount());
        connect(m_pinned, &PinnedColumns::cellClicked, this,
                [this](const QModelIndex& index) { triggerAction(index); });
    }
    fitColumns();
}

void RuledTable::fitColumns() {
    if (m_fitting) return;
    m_fitting = true;
    const int columns = m_model->columnCount();
    const int texts = m_model->textColumnCount();
    const int buttons = columns - texts;
    const int width = viewport()->width();
    QList<int> sizes(columns, columns > 0 ? width / columns : 0);
    if (texts > 0 && width / columns < kMinTextWidth) {
        const int textWidth = qMax(kMinTextWidth, (width - buttons * kButtonWidth) / texts);
        for (int c = 0; c < columns; ++c) sizes[c] = c < texts ? textWidth : kButtonWidth;
    }
    // What is left of an even split goes to the first columns, a pixel each.
    int spare = width;
    for (const int size : std::as_const(sizes)) spare -= size;
    for (int c = 0; c < columns && spare > 0; ++c, --spare) ++sizes[c];
    for (int c = 0; c < columns; ++c) horizontalHeader()->resizeSection(c, sizes[c]);
    m_fitting = false;
}

bool RuledTable::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) fitColumns();
    return QTableView::viewportEvent(event);
}

void RuledTable::updateGeometries() {
    QTableView::updateGeometries();
    if (m_pinned) m_pinned->follow();
}

void RuledTable::setRows(QList<core::Row> rows) {
    keepingCurrentRow([&] { m_model->setRows(std::move(rows)); });
}

void RuledTable::showSource(qsizetype count, RowTableModel::RowSource source) {
    keepingCurrentRow([&] { m_model->showSource(count, std::move(source)); });
}

void RuledTable::keepingCurrentRow(const std::function<void()>& reset) {
    // A reset drops the current cell; without this the next arrow key would
    // start again at the top and the keys act on a row the user never chose.
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        reset();
        return;
    }
    const int column = current.column();
    if (m_model->hasSource()) {
        // The same record's row, wherever it is now.
        const std::optional<QByteArray> identity = m_currentIdentity;
        reset();
        if (!identity || !m_model->hasSource()) return;
        if (const auto found = m_model->source().find(*identity))
            selectionModel()->setCurrentIndex(m_model->index(int(*found), column),
                                              QItemSelectionModel::NoUpdate);
        return;
    }
    const core::Row focused = m_model->row(current.row());
    const int near = current.row();
    reset();
    const auto now = m_model->rows();
    // Rows with equal texts share their key and so act alike; take the nearest.
    qsizetype found = -1;
    for (qsizetype i = 0; i < now.size(); ++i) {
        if (now.at(i) != focused) continue;
        if (found < 0 || qAbs(i - near) < qAbs(found - near)) found = i;
        if (i >= near) break;
    }
    if (found >= 0) {
        selectionModel()->setCurrentIndex(m_model->index(int(found), column),
                                          QItemSelectionModel::NoUpdate);
    }
}

void RuledTable::setColumnTitles(const QStringList& titles) {
    m_model->setColumnTitles(titles);
    horizontalHeader()->setVisible(true);
}

void RuledTable::showWholeTexts() {
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const auto followRows = [this] {
        const int header = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height();
        setFixedHeight(header + verticalHeader()->length() + 2);
    };
    connect(verticalHeader(), &QHeaderView::sectionResized, this, followRows);
    connect(horizontalHeader(), &QHeaderView::geometriesChanged, this, followRows);
    followRows();
}

bool RuledTable::triggerAction(const QModelIndex& index) {
    const auto action = m_model->actionAt(index);
    if (!action) return false;
    emit actionTriggered(*action, index.row(), m_model->row(index.row()));
    return true;
}

void RuledTable::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    const int rows = m_model->rowCount();
    if (rows == 0) return;
    const int top = rowViewportPosition(0);
    const int bottom = rowViewportPosition(rows - 1) + rowHeight(rows - 1) - 1;
    const int right = horizontalHeader()->length() - 1;
    QPainter painter(viewport());
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(0, qMax(top, 0), 0, qMin(bottom, viewport()->height()));
    // Under a visible header its bottom border is the top line.
    if (horizontalHeader()->isHidden() && top >= 0) painter.drawLine(0, top, right, top);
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
            // Enter on a row's text opens what the row's edit button opens.
            if (event->key() != Qt::Key_Space && currentIndex().isValid() &&
                m_model->actions().contains(RowAction::Edit)) {
                const int row = currentIndex().row();
                emit actionTriggered(RowAction::Edit, row, m_model->row(row));
                event->accept();
                return;
            }
            break;
        case Qt::Key_Delete:
            if (currentIndex().isValid()) {
                const int row = currentIndex().row();
                emit actionTriggered(RowAction::Delete, row, m_model->row(row));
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
