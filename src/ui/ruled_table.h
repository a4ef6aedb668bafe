#pragma once

#include <QTableView>
#include <optional>

#include "ui/row_table_model.h"

namespace korvane::ui {

class PinnedColumns;

// A ruled grid of rows: 1 px black lines around and between all cells,
// columns of equal width, centred texts, then optional icon buttons per row.
// Where equal columns would be narrower than kMinTextWidth, the button
// columns narrow to kButtonWidth first; where the texts still do not fit,
// they keep kMinTextWidth and scroll sideways, the button columns pinned
// at the right edge.
// Virtualised (only visible cells are painted; buttons are drawn, not
// widgets), so a list of 100,000 rows scrolls smoothly. Buttons answer a
// click, or Enter / Space on the current cell; Enter on a text cell acts as
// the row's Edit button, when rows have one, and the Delete key anywhere in a
// row asks for that row's Delete. Keys act on the current cell's row only;
// new rows keep the current cell on the row with the same texts, or have
// none.
class RuledTable : public QTableView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;
    static constexpr int kMinTextWidth = 120;
    static constexpr int kButtonWidth = 56;

    explicit RuledTable(int textColumns, QList<RowAction> actions = {}, QWidget* parent = nullptr);

    RowTableModel* rowModel() const { return m_model; }
    void setRows(QList<core::Row> rows);
    // As setRows, the rows read from `source` (RowTableModel::showSource).
    void showSource(qsizetype count, RowTableModel::RowSource source);
    // Shows a header line with these titles above the rows.
    void setColumnTitles(const QStringList& titles);

    // For a table of a few rows (a details view): rows grow to show their
    // whole texts and the table's height follows them, without a scroll bar.
    void showWholeTexts();

    // Acts as a click on the cell's button, if the cell holds one.
    bool triggerAction(const QModelIndex& index);

signals:
    void actionTriggered(korvane::ui::RowAction action, int row, const QStringList& texts);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;

private:
    void fitColumns();
    // Replaces the rows with `reset`, keeping the current cell on a row with
    // the same texts.
    void keepingCurrentRow(const std::function<void()>& reset);

    RowTableModel* m_model;
    std::optional<QByteArray> m_currentIdentity;  // of a source's current row
    PinnedColumns* m_pinned = nullptr;
    bool m_fitting = false;
};

}  // namespace korvane::ui
