#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/search_filter.h"

namespace korvane::ui {

// A per-row icon button of a RuledTable.
enum class RowAction { Details, Edit, Delete };

QString rowActionName(RowAction action);   // "Details", "Edit", "Delete"
QString rowActionGlyph(RowAction action);  // icon glyph: "info", "edit", "delete"

// Rows of texts, one table row each, followed by one cell per row action.
// Text cells are centred; action cells carry their action in ActionRole and
// their name in Qt::AccessibleTextRole.
class RowTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ActionRole = Qt::UserRole + 1;

    explicit RowTableModel(int textColumns, QList<RowAction> actions = {},
                           QObject* parent = nullptr);

    // Replaces every row (a reset). The list let go of is freed here: its
    // rows' last holder is the list screen's set, which frees them on a worker.
    void setRows(QList<core::Row> rows);
    // Replaces every row (a reset) with rowAt(0) ... rowAt(count - 1), in the
    // model's own list: a search keystroke over 100,000 rows then makes no
    // new list of them. rowAt may be called from several threads at once
    // (a large list is copied in slices), and must only read.
    using RowAt = std::function<const core::Row&(qsizetype)>;
    void fillRows(qsizetype count, const RowAt& rowAt);
    const QList<core::Row>& rows() const { return m_rows; }
    // One row comes, goes or changes its texts; the view keeps its current
    // cell, selection and scroll position.
    void insertRowAt(int at, core::Row row);
    void removeRowAt(int at);
    void replaceRowAt(int at, core::Row row);
    // Optional titles for the horizontal header (one per text column).
    void setColumnTitles(QStringList titles);

    // An optional mark of a row: when `mark` gives a text for a row, its
    // first cell shows a red warning icon, and the text is its accessible
    // description and tool tip. marksChanged() repaints after what the marks
    // depend on changed.
    using RowMark = std::function<std::optional<QString>(const core::Row& row)>;
    void setRowMark(RowMark mark);
    void marksChanged();

    int textColumnCount() const { return m_textColumns; }
    const QList<RowAction>& actions() const { return m_actions; }
    std::optional<RowAction> actionAt(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int m_textColumns;
    QList<RowAction> m_actions;
    QList<core::Row> m_rows;
    QStringList m_titles;
    RowMark m_mark;
    QIcon m_markIcon;
};

}  // namespace korvane::ui
