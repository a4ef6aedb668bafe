#include "ui/row_table_model.h"

#include <algorithm>

#include "ui/icons.h"
#include "ui/theme.h"

namespace korvane::ui {

QString rowActionName(RowAction action) {
    switch (action) {
        case RowAction::Details:
            return QStringLiteral("Details");
        case RowAction::Edit:
            return QStringLiteral("Edit");
        case RowAction::Delete:
            return QStringLiteral("Delete");
    }
    return {};
}

QString rowActionGlyph(RowAction action) {
    switch (action) {
        case RowAction::Details:
            return QStringLiteral("info");
        case RowAction::Edit:
            return QStringLiteral("edit");
        case RowAction::Delete:
            return QStringLiteral("delete");
    }
    return {};
}

namespace {
// An index kept from before a reset may lie outside the new rows: row 4 of five is refused once
// two remain.
bool isCellOf(const QAbstractItemModel* model, const QModelIndex& index) {
    return index.isValid() && index.model() == model &&
           model->hasIndex(index.row(), index.column());
}
}  // namespace

RowTableModel::RowTableModel(int textColumns, QList<RowAction> actions, QObject* parent)
    : QAbstractTableModel(parent), m_textColumns(textColumns), m_actions(std::move(actions)) {}

void RowTableModel::setRows(QList<core::Row> rows) {
    beginResetModel();
    m_source = {};
    m_sourceCount = 0;
    m_rows = std::move(rows);
    endResetModel();
}

void RowTableModel::showSource(qsizetype count, RowSource source) {
    beginResetModel();
    m_source = std::move(source);
    m_sourceCount = count;
    // What the model held of its own goes with the last holder of those rows.
    m_rows = {};
    endResetModel();
}

void RowTableModel::sourceRowAboutToBeInserted(int at) { beginInsertRows({}, at, at); }

void RowTableModel::sourceRowInserted(int) {
    ++m_sourceCount;
    endInsertRows();
}

void RowTableModel::sourceRowAboutToBeRemoved(int at) { beginRemoveRows({}, at, at); }

void RowTableModel::sourceRowRemoved(int) {
    --m_sourceCount;
    endRemoveRows();
}

void RowTableModel::sourceRowChanged(int at) {
    emit dataChanged(index(at, 0), index(at, m_textColumns - 1));
}

core::Row RowTableModel::row(qsizetype i) const {
    return hasSource() ? m_source.row(i) : m_rows.at(i);
}

QList<core::Row> RowTableModel::rows() const {
    if (!hasSource()) return m_rows;
    QList<core::Row> all;
    all.reserve(m_sourceCount);
    for (qsizetype i = 0; i < m_sourceCount; ++i) all.append(m_source.row(i));
    return all;
}

void RowTableModel::setColumnTitles(QStringList titles) {
    m_titles = std::move(titles);
    // Without columns the last section would be -1, an invalid range.
    if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

std::optional<RowAction> RowTableModel::actionAt(const QModelIndex& index) const {
    if (!isCellOf(this, index)) return std::nullopt;
    // With 3 text columns and the actions Edit and Delete, column 4 gives slot 1, Delete; column 2
    // gives -1, a text cell.
    const int slot = index.column() - m_textColumns;
    if (slot < 0) return std::nullopt;
    return m_actions.at(slot);
}

int RowTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return int(hasSource() ? m_sourceCount : m_rows.size());
}

int RowTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_textColumns + int(m_actions.size());
}

QVariant RowTableModel::data(const QModelIndex& index, int role) const {
    if (!isCellOf(this, index)) return {};
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (const auto action = actionAt(index)) {
        switch (role) {
            case ActionRole:
                return int(*action);
            case Qt::AccessibleTextRole:
                return rowActionName(*action);
            default:
                return {};
        }
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (hasSource()) return m_source.cell(index.row(), index.column());
        const auto& row = m_rows.at(index.row());
        return index.column() < row.size() ? row.at(index.column()) : QString();
    }
    if (m_mark && index.column() == 0 &&
        (role == Qt::DecorationRole || role == Qt::AccessibleDescriptionRole ||
         role == Qt::ToolTipRole)) {
        const auto mark = m_mark(row(index.row()));
        if (!mark) return {};
        if (role != Qt::DecorationRole) return *mark;
        return m_markIcon;
    }
    return {};
}

void RowTableModel::setRowMark(RowMark mark) {
    m_mark = std::move(mark);
    if (m_mark && m_markIcon.isNull())
        m_markIcon = materialIcon(QStringLiteral("warning"), theme::kError, 18);
    marksChanged();
}

void RowTableModel::marksChanged() {
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

QVariant RowTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole)
        return section < m_titles.size() ? m_titles.at(section) : QString();
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

Qt::ItemFlags RowTableModel::flags(const QModelIndex& index) const {
    if (!isCellOf(this, index)) return Qt::NoItemFlags;
    // Cells can take focus but are neither selectable nor editable.
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

}  // namespace korvane::ui
