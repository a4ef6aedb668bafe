#pragma once

#include <QTableView>

namespace korvane::ui {

// The button columns of a table too narrow for its texts, kept over the
// table's right edge while the texts scroll sideways beneath: the same rows,
// model, current cell and drawing, scrolled up and down with the table, with
// the table's answers to clicks. Shown only while the table scrolls sideways.
class PinnedColumns : public QTableView {
    Q_OBJECT
public:
    // `table` shows `textColumns` text columns, then the button columns.
    PinnedColumns(QTableView* table, int textColumns);

    // Takes the table's column widths, row heights and place again.
    void follow();
    // True when `view` is pinned columns whose table has the keyboard and
    // `index` is its current cell: the pinned copy shows the focus then.
    static bool showsCurrentCell(const QWidget* view, const QModelIndex& index);

signals:
    void cellClicked(const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* m_table;
    int m_textColumns;
};

}  // namespace korvane::ui
