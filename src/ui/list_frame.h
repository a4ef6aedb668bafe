#pragma once

#include <QFuture>
#include <QKeySequence>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>

#include "ui/row_table_model.h"

class QLabel;
class QShortcut;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace korvane::lists {
class ListController;
}

namespace korvane::ui {

class ModalDialog;
class RuledTable;
class SearchField;

// The frame of a list screen, top to bottom: an optional title bar with icon
// buttons, the search field, the screen's own widgets (a form, a heading),
// and the table area, which shows the loading text, the failed text or the
// ruled table as the controller's list state says. It drives the controller
// (search text, the live query) and sends the controller's outcomes to the
// window's message bar; the screen wires its buttons and the table's row
// actions to its dialogs.
//
// Every list screen gets the same keys: Ctrl+F goes to the search field
// (Escape there clears it, Down goes on to the table), F5 follows the list afresh, Ctrl+E
// exports; a title button may take a key of its own (Ctrl+N for Add). The
// title bar's last button, "exportButton", exports what the table shows.
//
// Before any rows, a list that cannot reach the store keeps the loading text
// and shows under it why, and that it tries again, unless the screen set a
// failed text of its own.
//
// The rows follow the store as it changes, one row at a time, so the current
// row and the scroll position stay. While rows are shown but the link to the
// store is down, a line above the table says so and since when the rows are
// the store's; it goes when the link is back.
//
// Child object names start with `name`: <name>Search, <name>Body,
// <name>Loading (or <name>Busy), <name>ReadFailure, <name>Failed, <name>Table,
// <name>Connection.
class ListFrame : public QWidget {
    Q_OBJECT
public:
    // Starts the controller's live query. The table has one text column per
    // configured key, then one button per action on every row.
    ListFrame(lists::ListController* controller, const QString& name, QList<RowAction> actions,
              QWidget* parent = nullptr);

    lists::ListController* listController() const { return m_controller; }

    // Shows the title bar with this title (object name "appBarTitle").
    void setTitle(const QString& title);
    // Adds an icon button to the title bar, before the export button, that
    // calls `pressed`; `accessibleName` says what it does ("Add"). A
    // `shortcut` presses it, replacing the frame's own use of that key, and
    // shows in its tool tip.
    QToolButton* addTitleButton(const QString& glyph, const QString& accessibleName,
                                const QString& objectName, std::function<void()> pressed,
                                const QKeySequence& shortcut = {});
    // The refresh button (circular arrow, "Refresh", refreshButton, F5):
    // follows the list afresh (a whole new set), keeping the search text.
    QToolButton* addRefreshButton();
    // Puts a widget of the screen's own below the search field, above the
    // table area, after those added before.
    void addAboveTable(QWidget* widget, int stretch = 0);

    // The text shown while no read has delivered ("Loading..." unless set),
    // and the one shown after a failed read (the loading text unless set).
    void setLoadingText(const QString& text);
    void setFailedText(const QString& text);
    // Shows a busy indicator (object name <name>Busy) instead of the loading
    // text while no read has delivered.
    void showBusyWhileLoading();

    // Wires an add dialog's Save, once, as it opens: every press calls `add`
    // with the one document id of this opening, unless an earlier press is
    // still under way; the dialog closes when an add completes with true.
    static void connectAddSave(ModalDialog* dialog, QPushButton* save,
                               std::function<QFuture<bool>(const QString& formId)> add);

    // Calls `handler` with the row's texts when a row's `action` button is
    // pressed (or Enter on a row, for Edit; the Delete key, for Delete); a
    // later handler of the same action replaces the earlier one. The header
    // row's buttons call none: it names no record.
    //
    // After a remove of the controller succeeded, the message bar offers
    // "Undo" (Ctrl+Z) as long as the controller does.
    void onRowAction(RowAction action, std::function<void(const QStringList& row)> handler);

    SearchField* searchField() const { return m_search; }
    RuledTable* table() const { return m_table; }

    // Asks where to save (in the Documents folder, named after the screen
    // and the day), then has the controller write what the table shows.
    void exportList();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showList();
    void showConnection();
    // "Exporting… 45%" in the message bar while an export runs.
    void showExportProgress(qsizetype written, qsizetype total);
    QWidget* titleBar();
    // Makes `keys` call `action` while this frame is on screen; a later
    // binding of the same keys replaces the earlier one.
    void bindKeys(const QKeySequence& keys, std::function<void()> action);

    lists::ListController* m_controller;
    QString m_name;
    QVBoxLayout* m_layout;
    QWidget* m_titleBar = nullptr;
    QLabel* m_title = nullptr;
    SearchField* m_search;
    QVBoxLayout* m_above;
    QStackedWidget* m_body;
    QWidget* m_loadingPage;  // the loading text and, after a failed read, why
    QLabel* m_loading;
    QLabel* m_readFailure;
    QWidget* m_whileLoading;  // m_loadingPage, or the busy indicator
    QLabel* m_failed = nullptr;
    QLabel* m_connection;  // the "Not connected" line
    RuledTable* m_table;
    QToolButton* m_export = nullptr;
    QList<QShortcut*> m_shortcuts;
    std::map<RowAction, std::function<void(const QStringList&)>> m_rowHandlers;
};

}  // namespace korvane::ui
