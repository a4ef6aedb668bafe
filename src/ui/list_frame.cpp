#include "ui/list_frame.h"

#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/day_text.h"
#include "core/document_id.h"
#include "lists/list_controller.h"
#include "platform/platform.h"
#include "ui/icons.h"
#include "ui/keyboard_rules.h"
#include "ui/list_row_source.h"
#include "ui/message_bar.h"
#include "ui/modal_dialog.h"
#include "ui/ruled_table.h"
#include "ui/save_file_dialog.h"
#include "ui/search_field.h"
#include "ui/theme.h"

namespace korvane::ui {

namespace {

QLabel* centredText(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QToolButton* iconButton(const QString& glyph, const QString& accessibleName,
                        const QString& objectName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAccessibleName(accessibleName);
    button->setIcon(materialIcon(glyph));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    // Lets the button take the focus by click as well as by Tab.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// "Add (Ctrl+N)": the key, written as this system writes it, follows the name.
void showShortcutInToolTip(QToolButton* button, const QString& name, const QKeySequence& keys) {
    button->setToolTip(name + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) +
                       u')');
}

const QKeySequence kFindKeys(Qt::CTRL | Qt::Key_F);
const QKeySequence kRefreshKeys(Qt::Key_F5);
const QKeySequence kExportKeys(Qt::CTRL | Qt::Key_E);
const QKeySequence kUndoKeys(Qt::CTRL | Qt::Key_Z);

QString exportingText(int percent) { return QStringLiteral("Exporting\u2026 %1%").arg(percent); }

}  // namespace

ListFrame::ListFrame(lists::ListController* controller, const QString& name,
                     QList<RowAction> actions, QWidget* parent)
    : QWidget(parent),
      m_controller(controller),
      m_name(name),
      m_layout(new QVBoxLayout(this)),
      m_search(new SearchField(this)),
      m_above(new QVBoxLayout),
      m_body(new QStackedWidget(this)),
      m_loadingPage(new QWidget(m_body)),
      m_loading(centredText(QStringLiteral("Loading..."), name + QStringLiteral("Loading"),
                            m_loadingPage)),
      m_readFailure(centredText({}, name + QStringLiteral("ReadFailure"), m_loadingPage)),
      m_whileLoading(m_loadingPage),
      m_connection(new QLabel(this)),
      m_table(new RuledTable(int(controller->config().keys.size()), std::move(actions), m_body)) {
    if (!m_controller->parent()) m_controller->setParent(this);
    m_search->setObjectName(name + QStringLiteral("Search"));
    m_body->setObjectName(name + QStringLiteral("Body"));
    m_table->setObjectName(name + QStringLiteral("Table"));
    auto* loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(m_loading);
    m_readFailure->setWordWrap(true);
    m_readFailure->hide();
    loadingLayout->addWidget(m_readFailure);
    loadingLayout->addStretch(1);
    m_body->addWidget(m_loadingPage);
    m_body->addWidget(m_table);

    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 8, 16, 16);
    searchRow->addWidget(m_search);
    m_layout->addLayout(searchRow);
    m_above->setContentsMargins(16, 0, 16, 0);
    m_above->setSpacing(8);
    m_layout->addLayout(m_above);
    m_connection->setObjectName(name + QStringLiteral("Connection"));
    m_connection->setWordWrap(true);
    m_connection->setContentsMargins(16, 0, 16, 8);
    m_connection->hide();
    m_layout->addWidget(m_connection);
    auto* bodyRow = new QVBoxLayout;
    bodyRow->setContentsMargins(16, 0, 16, 16);
    bodyRow->addWidget(m_body);
    m_layout->addLayout(bodyRow, 1);

    connect(m_search, &QLineEdit::textChanged, m_controller, &lists::ListController::setSearchText);
    connect(m_controller, &lists::ListController::rowsChanged, this, &ListFrame::showList);
    // One row at a time: the model tells the view, which keeps its place.
    RowTableModel* model = m_table->rowModel();
    connect(m_controller, &lists::ListController::rowAboutToBeInserted, model,
            &RowTableModel::sourceRowAboutToBeInserted);
    connect(m_controller, &lists::ListController::rowInserted, model,
            &RowTableModel::sourceRowInserted);
    connect(m_controller, &lists::ListController::rowAboutToBeRemoved, model,
            &RowTableModel::sourceRowAboutToBeRemoved);
    connect(m_controller, &lists::ListController::rowRemoved, model,
            &RowTableModel::sourceRowRemoved);
    connect(m_controller, &lists::ListController::rowUpdated, model,
            &RowTableModel::sourceRowChanged);
    connect(m_controller, &lists::ListController::connectionChanged, this,
            &ListFrame::showConnection);
    connect(m_controller, &lists::ListController::outcome, this,
            [this](const QString& text, core::MessageKind kind) {
                if (auto* bar = MessageBar::of(this)) bar->showMessage(text, kind);
                // The bar lies behind an open dialog's backdrop: the dialog
                // that stays open after a failure says it too.
                if (kind == core::MessageKind::Failure)
                    if (auto* dialog = ModalDialog::openOver(this)) dialog->showMessage(text, true);
            });
    connect(m_controller, &lists::ListController::exportProgress, this,
            [this](qsizetype written, qsizetype total) { showExportProgress(written, total); });
    connect(m_table, &RuledTable::actionTriggered, this,
            [this](RowAction action, int row, const QStringList& texts) {
                // The column titles name no record. When the search keeps
                // them they lead the rows, even before a record with the
                // very same texts, so the first row with their texts is them.
                if (row == 0 && texts == m_controller->config().header) return;
                if (auto handler = m_rowHandlers.find(action); handler != m_rowHandlers.end())
                    handler->second(texts);
            });
    connect(m_controller, &lists::ListController::undoRemoveChanged, this, [this](bool offered) {
        auto* bar = MessageBar::of(this);
        if (!bar) return;
        if (!offered) {
            bar->withdrawAction(this);
            return;
        }
        bar->offerAction(m_controller->undoLabel(), kUndoKeys, this,
                         [controller = QPointer(m_controller)] {
                             if (controller) controller->undoRemove();
                         });
    });

    m_export = iconButton(QStringLiteral("file_download"), QStringLiteral("Export CSV"),
                          QStringLiteral("exportButton"), titleBar());
    m_export->setText(QStringLiteral("Export"));
    showShortcutInToolTip(m_export, m_export->text(), kExportKeys);
    titleBar()->layout()->addWidget(m_export);
    connect(m_export, &QToolButton::clicked, this, &ListFrame::exportList);

    bindKeys(kFindKeys, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    bindKeys(kRefreshKeys, [this] { m_controller->refresh(); });
    bindKeys(kExportKeys, [this] { exportList(); });
    m_search->installEventFilter(this);

    showList();
    m_controller->refresh();
}

// Built on first use and inserted at index 0, so it stands above the search row although that was
// added to the layout earlier. m_title is set together with the bar, which is why setTitle() calls
// this first.
QWidget* ListFrame::titleBar() {
    if (!m_titleBar) {
        m_titleBar = new QWidget(this);
        m_titleBar->setObjectName(QStringLiteral("appBar"));
        m_title = new QLabel(m_titleBar);
        m_title->setObjectName(QStringLiteral("appBarTitle"));
        m_title->setFont(theme::scaledFont(m_title->font(), 1.5));
        auto* bar = new QHBoxLayout(m_titleBar);
        bar->setContentsMargins(16, 8, 8, 8);
        bar->addWidget(m_title, 1);
        m_layout->insertWidget(0, m_titleBar);
    }
    return m_titleBar;
}

// A second handler for the same action replaces the first.
void ListFrame::onRowAction(RowAction action, std::function<void(const QStringList& row)> handler) {
    m_rowHandlers[action] = std::move(handler);
}

// The title also becomes the table's accessible name, from which exportList() takes the file name;
// set it before an export can be asked for.
void ListFrame::setTitle(const QString& title) {
    titleBar();
    m_title->setText(title);
    m_table->setAccessibleName(title);
}

// New buttons go directly before Export, so they stand in the order they were added: adding A and
// then B gives A, B, Export.
QToolButton* ListFrame::addTitleButton(const QString& glyph, const QString& accessibleName,
                                       const QString& objectName, std::function<void()> pressed,
                                       const QKeySequence& shortcut) {
    auto* button = iconButton(glyph, accessibleName, objectName, titleBar());
    auto* bar = static_cast<QHBoxLayout*>(titleBar()->layout());
    bar->insertWidget(bar->indexOf(m_export), button);
    connect(button, &QToolButton::clicked, this, [pressed = std::move(pressed)] { pressed(); });
    if (!shortcut.isEmpty()) {
        showShortcutInToolTip(button, accessibleName, shortcut);
        // Goes through click() rather than calling `pressed`, so the key does nothing while the
        // button is disabled.
        bindKeys(shortcut, [button] { button->click(); });
    }
    return button;
}

// The constructor has already bound F5 to a refresh; bindKeys() finds that shortcut and points it
// at this button instead.
QToolButton* ListFrame::addRefreshButton() {
    return addTitleButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"), QStringLiteral("refreshButton"),
        [this] { m_controller->refresh(); }, kRefreshKeys);
}

void ListFrame::bindKeys(const QKeySequence& keys, std::function<void()> action) {
    auto found = std::find_if(m_shortcuts.begin(), m_shortcuts.end(),
                              [&keys](QShortcut* s) { return s->key() == keys; });
    QShortcut* shortcut = nullptr;
    if (found != m_shortcuts.end()) {
        shortcut = *found;
        disconnect(shortcut, &QShortcut::activated, nullptr, nullptr);
    } else {
        // The whole window, not just focus inside the frame: the keys work
        // right after the screen opens. Hidden frames and the separate dialog
        // windows do not take them.
        shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
        // The search field's line edit would otherwise keep Ctrl+E and Ctrl+F.
        takeKeysFromInputs(shortcut);
        m_shortcuts.append(shortcut);
    }
    connect(shortcut, &QShortcut::activated, this, std::move(action));
}

void ListFrame::exportList() {
    // The table's accessible name is the screen's title.
    const QString name = m_table->accessibleName() + u' ' + core::dayText(QDate::currentDate()) +
                         QStringLiteral(".csv");
    const auto documents = platform::Platform::current().documentsFolder();
    // Without a documents folder the suggestion falls back to the home folder.
    const QString suggested = QDir(documents ? *documents : QDir::homePath()).filePath(name);
    // The dialog's answer may come after the frame is gone, so the callback checks this pointer
    // before it uses the controller. An empty path exports nothing.
    QPointer<ListFrame> self(this);
    SaveFileDialogSeam::current().open(this, QStringLiteral("Export CSV"), suggested,
                                       [self](const QString& path) {
                                           if (self && !path.isEmpty())
                                               self->m_controller->exportTo(path);
                                       });
}

void ListFrame::showExportProgress(qsizetype written, qsizetype total) {
    // The outcome that follows the last step says the rest.
    if (total <= 0 || written >= total) return;
    const QString text = exportingText(int(written * 100 / total));
    auto* bar = MessageBar::of(this);
    // A new text only when the figure changes: the bar restyles itself.
    if (bar && bar->text() != text) bar->showMessage(text, core::MessageKind::Info);
}

bool ListFrame::eventFilter(QObject* watched, QEvent* event) {
    // Down from the search field goes on to the table's rows.
    if (watched == m_search && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down &&
        m_body->currentWidget() == m_table && m_table->model()->rowCount() > 0) {
        // A row chosen earlier stays current; only a table without one starts at the first row.
        if (!m_table->currentIndex().isValid())
            m_table->setCurrentIndex(m_table->model()->index(0, 0));
        m_table->setFocus(Qt::TabFocusReason);
        // The key is used up here. In every other case, such as an empty table or the loading
        // page, the event goes on to the search field as usual.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ListFrame::connectAddSave(ModalDialog* dialog, QPushButton* save,
                               std::function<QFuture<bool>(const QString& formId)> add) {
    // This opening of the dialog is one record: every Save sends it under
    // this id, whatever was edited between.
    connect(save, &QPushButton::clicked, dialog,
            [dialog, add = std::move(add), formId = core::newDocumentId()] {
                if (!dialog->isBusy()) dialog->acceptWhen(add(formId));
            });
}

void ListFrame::addAboveTable(QWidget* widget, int stretch) { m_above->addWidget(widget, stretch); }

void ListFrame::setLoadingText(const QString& text) { m_loading->setText(text); }

// Once this page exists, showList() uses it for failures in place of the controller's own
// readFailure() text. Later calls only change the wording.
void ListFrame::setFailedText(const QString& text) {
    if (!m_failed) {
        m_failed = centredText(text, m_name + QStringLiteral("Failed"), m_body);
        m_body->addWidget(m_failed);
    }
    m_failed->setText(text);
}

void ListFrame::showBusyWhileLoading() {
    // m_whileLoading differs from m_loadingPage after the first call, so a repeated call adds no
    // second bar.
    if (m_whileLoading != m_loadingPage) return;
    auto* busy = new QProgressBar(m_body);
    busy->setObjectName(m_name + QStringLiteral("Busy"));
    busy->setAccessibleName(QStringLiteral("Loading"));
    busy->setRange(0, 0);  // indeterminate
    busy->setTextVisible(false);
    busy->setMaximumWidth(240);
    // Centred in the table area, as the loading text is.
    auto* holder = new QWidget(m_body);
    auto* layout = new QVBoxLayout(holder);
    layout->addWidget(busy, 0, Qt::AlignCenter);
    m_body->addWidget(holder);
    // If the loading page is in front at this moment, the busy page replaces it at once; otherwise
    // it waits for the next Loading state. m_loadingPage stays in the stack because showList()
    // still needs it for read failures.
    const bool showing = m_body->currentWidget() == m_loadingPage;
    m_whileLoading = holder;
    if (showing) m_body->setCurrentWidget(holder);
}

void ListFrame::showConnection() {
    const QString notice = m_controller->connectionNotice();
    m_connection->setText(notice);
    m_connection->setVisible(!notice.isEmpty());
}

void ListFrame::showList() {
    showConnection();
    const bool failed = m_controller->state() == core::ListState::Failed;
    m_readFailure->setVisible(failed && !m_failed);
    switch (m_controller->state()) {
        case core::ListState::Loading:
            m_table->setRows({});
            m_body->setCurrentWidget(m_whileLoading);
            return;
        case core::ListState::Failed:
            m_table->setRows({});
            if (m_failed) {
                m_body->setCurrentWidget(m_failed);
                return;
            }
            m_readFailure->setText(m_controller->failureText());
            m_body->setCurrentWidget(m_loadingPage);
            return;
        case core::ListState::Rows:
            m_table->showSource(m_controller->visibleCount(), listRowSource(m_controller));
            m_body->setCurrentWidget(m_table);
            return;
    }
}

}  // namespace korvane::ui
