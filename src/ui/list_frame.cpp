#include "ui/list_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "lists/list_controller.h"
#include "store/backend.h"
#include "ui/icons.h"
#include "ui/message_bar.h"
#include "ui/modal_dialog.h"
#include "ui/ruled_table.h"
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
      m_loading(
          centredText(QStringLiteral("Loading..."), name + QStringLiteral("Loading"), m_body)),
      m_table(new RuledTable(int(controller->config().keys.size()), std::move(actions), m_body)) {
    if (!m_controller->parent()) m_controller->setParent(this);
    m_search->setObjectName(name + QStringLiteral("Search"));
    m_body->setObjectName(name + QStringLiteral("Body"));
    m_table->setObjectName(name + QStringLiteral("Table"));
    m_body->addWidget(m_loading);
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
    auto* bodyRow = new QVBoxLayout;
    bodyRow->setContentsMargins(16, 0, 16, 16);
    bodyRow->addWidget(m_body);
    m_layout->addLayout(bodyRow, 1);

    connect(m_search, &QLineEdit::textChanged, m_controller, &lists::ListController::setSearchText);
    connect(m_controller, &lists::ListController::rowsChanged, this, &ListFrame::showList);
    connect(m_controller, &lists::ListController::outcome, this,
            [this](const QString& text, core::MessageKind kind) {
                if (auto* bar = MessageBar::of(this)) bar->showMessage(text, kind);
            });
    connect(m_table, &RuledTable::actionTriggered, this,
            [this](RowAction action, int, const QStringList& row) { emit rowAction(action, row); });

    showList();
    m_controller->refresh();
}

void ListFrame::setTitle(const QString& title) {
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
    m_title->setText(title);
    m_table->setAccessibleName(title);
}

QToolButton* ListFrame::addTitleButton(const QString& glyph, const QString& accessibleName,
                                       const QString& objectName, std::function<void()> pressed) {
    if (!m_titleBar) setTitle(QString());
    auto* button = new QToolButton(m_titleBar);
    button->setObjectName(objectName);
    button->setAccessibleName(accessibleName);
    button->setIcon(materialIcon(glyph));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    m_titleBar->layout()->addWidget(button);
    connect(button, &QToolButton::clicked, this, [pressed = std::move(pressed)] { pressed(); });
    return button;
}

QToolButton* ListFrame::addRefreshButton() {
    return addTitleButton(QStringLiteral("refresh"), QStringLiteral("Refresh"),
                          QStringLiteral("refreshButton"), [this] { m_controller->refresh(); });
}

void ListFrame::connectAddSave(ModalDialog* dialog, QPushButton* save,
                               std::function<QFuture<bool>(const QString& documentId)> add) {
    connect(save, &QPushButton::clicked, dialog,
            [dialog, add = std::move(add), documentId = store::newDocumentId()] {
                dialog->acceptWhen(add(documentId));
            });
}

void ListFrame::addAboveTable(QWidget* widget, int stretch) { m_above->addWidget(widget, stretch); }

void ListFrame::setLoadingText(const QString& text) { m_loading->setText(text); }

void ListFrame::setFailedText(const QString& text) {
    if (!m_failed) {
        m_failed = centredText(text, m_name + QStringLiteral("Failed"), m_body);
        m_body->addWidget(m_failed);
    }
    m_failed->setText(text);
}

void ListFrame::showList() {
    switch (m_controller->state()) {
        case core::ListState::Loading:
            m_table->setRows({});
            m_body->setCurrentWidget(m_loading);
            return;
        case core::ListState::Failed:
            m_table->setRows({});
            m_body->setCurrentWidget(m_failed ? m_failed : m_loading);
            return;
        case core::ListState::Rows:
            m_table->setRows(m_controller->visibleRows());
            m_body->setCurrentWidget(m_table);
            return;
    }
}

}  // namespace korvane::ui
