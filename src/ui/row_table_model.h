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

    // Replaces every row (a reset) with rows of the model's own: for small
    // tables, such as a record's details.
    void setRows(QList<core::Row> rows);
    // Rows read from where they are held, a cell at a time as the view asks
    // for them, instead of a list of the model's own: a list of a million
    // rows then costs the model nothing. `identity` names the record a row
    // shows and `find` where that record's row is now, if it is shown;
    // the view keeps its current row through a reset by them.
    struct RowSource {
        std::function<QString(qsizetype row, qsizetype column)> cell;
        std::function<core::Row(qsizetype row)> row;
        std::function<QByteArray(qsizetype row)> identity;
        std::function<std::optional<qsizetype>(const QByteArray& identity)> find;
    };
    // Replaces every row (a reset) with `count` rows of `source`.
    void showSource(qsizetype count, RowSource source);
    // The source's rows change at `at`: about to, before they do, and done,
    // once they are as they are after the change.
    void sourceRowAboutToBeInserted(int at);
    void sourceRowInserted(int at);
    void sourceRowAboutToBeRemoved(int at);
    void sourceRowRemoved(int at);
    void sourceRowChanged(int at);
    bool hasSource() const { return bool(m_source.cell); }
    const RowSource& source() const { return m_source; }

    // Row `i`, and all rows (made one by one when they come from a source).
    core::Row row(qsizetype i) const;
    QList<core::Row> rows() const;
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
    RowSource m_source;
    qsizetype m_sourceCount = 0;
    QStringList m_titles;
    RowMark m_mark;
    QIcon m_markIcon;
};

}  // namespace korvane::ui
