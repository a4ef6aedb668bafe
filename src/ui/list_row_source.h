#pragma once

#include "ui/row_table_model.h"

namespace korvane::ui {

// The rows a list shows (a list controller, or the rows it follows), as a
// table model reads them: cell by cell from the rows the list holds, the
// current row kept by its document.
template <typename List>
RowTableModel::RowSource listRowSource(const List* list) {
    return {
        [list](qsizetype row, qsizetype column) { return list->visibleCell(row, column); },
        [list](qsizetype row) { return list->visibleRow(row); },
        [list](qsizetype row) { return list->visibleId(row); },
        [list](const QByteArray& id) { return list->visiblePositionOf(id); },
    };
}

}  // namespace korvane::ui
