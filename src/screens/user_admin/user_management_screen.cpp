#include "screens/user_admin/user_management_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/user_admin/user_management_controller.h"
#include "ui/dialog_inputs.h"
#include "ui/form_dropdown.h"
#include "ui/form_field.h"
#include "ui/icons.h"
#include "ui/list_frame.h"
#include "ui/modal_dialog.h"
#include "ui/ruled_table.h"
#include "ui/theme.h"
#include "ui/wrapping_label.h"

namespace korvane::screens {

namespace {

QLabel* boldHeading(const QString& text, const QString& objectName, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    heading->setObjectName(objectName);
    ui::theme::applyTextRole(heading, ui::theme::TextRole::TitleMedium);
    // Read after the text role is applied, so bold is added to the font the role left instead of
    // replacing it.
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    return heading;
}

}  // namespace

UserManagementScreen::UserManagementScreen(QWidget* parent)
    : ui::ListFrame(new UserManagementController, QStringLiteral("users"),
                    {ui::RowAction::Delete, ui::RowAction::Edit}, parent),
      m_controller(qobject_cast<UserManagementController*>(listController())) {
    setObjectName(QStringLiteral("userManagementScreen"));
    setTitle(QStringLiteral("User Management"));
    addRefreshButton();
    addAboveTable(buildForm());
    m_body = findChild<QWidget*>(QStringLiteral("usersBody"));
    if (m_body) m_body->installEventFilter(this);
    // Users who share an e-mail lock each other out: the list says so.
    auto* shared = new ui::WrappingLabel(QString(), this);
    shared->setObjectName(QStringLiteral("sharedEmails"));
    shared->setStyleSheet(QStringLiteral("color: #EF9A9A;"));
    shared->hide();
    addAboveTable(shared);
    const auto showShared = [this, shared] {
        const QStringList notices = m_controller->sharedEmailNotices();
        shared->setText(notices.join(u'\n'));
        shared->setVisible(!notices.isEmpty());
    };
    // The list changes as a whole or one row at a time.
    connect(m_controller, &lists::ListController::rowsChanged, shared, showShared);
    connect(m_controller, &lists::ListController::rowInserted, shared, showShared);
    connect(m_controller, &lists::ListController::rowRemoved, shared, showShared);
    connect(m_controller, &lists::ListController::rowUpdated, shared, showShared);
    showBusyWhileLoading();
    setFailedText(QStringLiteral("Error loading users"));

    onRowAction(ui::RowAction::Delete,
                [this](const QStringList& row) { m_controller->deleteUsers(row.value(0)); });
    // A new password is typed afresh; the stored one is never shown.
    onRowAction(ui::RowAction::Edit, [this](const QStringList& row) {
        _showUpdatePopupScreen(row.value(0), row.value(2), QString());
    });
    connect(m_controller, &UserManagementController::messagesChanged, this,
            &UserManagementScreen::showMessages);
    connect(m_controller, &UserManagementController::formReset, this,
            &UserManagementScreen::showResetForm);
}

QWidget* UserManagementScreen::buildForm() {
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("createUserForm"));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(4);
    // The heading folds the form away and back.
    m_fold = new QToolButton(form);
    m_fold->setObjectName(QStringLiteral("createUserHeading"));
    m_fold->setText(QStringLiteral("Create New User"));
    m_fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_fold->setAutoRaise(true);
    m_fold->setCheckable(true);
    ui::theme::applyTextRole(m_fold, ui::theme::TextRole::TitleMedium);
    QFont bold = m_fold->font();
    bold.setBold(true);
    m_fold->setFont(bold);
    connect(m_fold, &QToolButton::clicked, this, [this](bool checked) {
        m_foldedByPerson = !checked;
        showFolded(!checked);
    });
    layout->addWidget(m_fold, 0, Qt::AlignLeft);
    m_formFields = new QWidget(form);
    m_formFields->setObjectName(QStringLiteral("createUserFields"));
    auto* outer = layout;
    layout = new QVBoxLayout(m_formFields);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    outer->addWidget(m_formFields);

    const struct {
        UserField field;
        const char* name;
        const char* label;
    } inputs[] = {{UserField::FullName, "fullNameField", "Full Name"},
                  {UserField::Email, "emailField", "Email"},
                  {UserField::Password, "passwordField", "Password"}};
    for (const auto& input : inputs) {
        auto* field = new ui::FormField(QString::fromLatin1(input.name),
                                        QString::fromLatin1(input.label), form);
        connect(field, &ui::FormField::textChanged, m_controller,
                [this, f = input.field](const QString& text) { m_controller->setText(f, text); });
        m_fields[std::size_t(input.field)] = field;
        layout->addWidget(field);
    }
    m_fields[std::size_t(UserField::Password)]->setMasked(true);

    m_role = new ui::FormDropdown(QStringLiteral("roleDropdown"), QStringLiteral("Role"), form);
    m_role->setItems(UserManagementController::roleLabels());
    connect(m_role, &ui::FormDropdown::currentTextChanged, m_controller,
            &UserManagementController::setRole);
    layout->addWidget(m_role);

    auto* create = new QPushButton(QStringLiteral("Create User"), form);
    create->setObjectName(QStringLiteral("createUserButton"));
    create->setAccessibleName(QStringLiteral("Create User"));
    create->setMinimumHeight(40);
    create->setMinimumWidth(140);
    connect(create, &QPushButton::clicked, m_controller, &UserManagementController::createUser);
    create->setEnabled(!m_controller->isBusy());
    connect(m_controller, &UserManagementController::busyChanged, create,
            [create](bool busy) { create->setEnabled(!busy); });
    layout->addSpacing(8);
    layout->addWidget(create, 0, Qt::AlignLeft);
    layout->addSpacing(8);
    m_listHeading =
        boldHeading(QStringLiteral("User List"), QStringLiteral("userListHeading"), form);
    // Folded, the form's heading alone stands above the list.
    m_listHeading->setContentsMargins(0, 8, 0, 0);
    outer->addWidget(m_listHeading);
    showFolded(false);
    return form;
}

bool UserManagementScreen::eventFilter(QObject* watched, QEvent* event) {
    // The list's part changes size after every layout pass, the form's
    // folding included.
    if (watched == m_body && event->type() == QEvent::Resize) fitForm();
    return ui::ListFrame::eventFilter(watched, event);
}

void UserManagementScreen::fitForm() {
    if (m_foldedByPerson || !m_body) return;
    // From the form's heading down to the list's end: the same whether the
    // form is open or folded.
    const int room = m_body->mapTo(this, QPoint(0, m_body->height())).y() -
                     m_fold->mapTo(this, QPoint(0, m_fold->height())).y();
    const int spacing = m_fold->parentWidget()->layout()->spacing();
    const int open =
        m_formFields->sizeHint().height() + m_listHeading->sizeHint().height() + 3 * spacing;
    // The column titles and eight users.
    const int listNeeds = 9 * ui::RuledTable::kRowHeight + 2;
    showFolded(room < open + listNeeds);
}

void UserManagementScreen::showFolded(bool folded) {
    m_formFields->setVisible(!folded);
    m_listHeading->setVisible(!folded);
    m_fold->setChecked(!folded);
    m_fold->setIcon(ui::materialIcon(
        folded ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"), Qt::black, 24));
    m_fold->setAccessibleName(folded ? QStringLiteral("Create New User (folded)")
                                     : QStringLiteral("Create New User"));
}

void UserManagementScreen::_showUpdatePopupScreen(const QString& fullName, const QString& roleCode,
                                                  const QString& startingText) {
    const QStringList& labels = UserManagementController::roleLabels();
    // Only the exact code grants administration, as at sign-in.
    const QString startingRole = labels[roleCode == QLatin1String("admin") ? 0 : 1];
    auto* dialog = new ui::ModalDialog(QStringLiteral("Edit User"), this);
    dialog->setObjectName(QStringLiteral("editUserDialog"));
    QWidget* column = dialog->contentLayout()->parentWidget();
    auto* content = dialog->contentLayout();
    ui::addTextLine(content, QStringLiteral("User: ") + fullName, QStringLiteral("userLine"));
    auto* role = ui::choiceInput(QStringLiteral("roleInput"), labels, startingRole, column);
    ui::addLabelled(content, QStringLiteral("Role"), role);
    auto* password = ui::centredInput(QStringLiteral("newPasswordInput"), column);
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(QStringLiteral("Leave empty to keep the password"));
    password->setText(startingText);
    ui::addLabelled(content, QStringLiteral("New Password"), password);
    content->addStretch(1);

    auto* save = dialog->addCancelAndSave();
    connect(
        save, &QPushButton::clicked, dialog,
        [this, dialog, role, password, fullName, startingRole] {
            const QString typed = password->text();
            if (role->currentText() != startingRole) {
                dialog->acceptWhen(m_controller->changeRole(fullName, role->currentText(), typed));
                return;
            }
            if (ui::showInputMessage(password, typed.isEmpty()
                                                   ? QStringLiteral("Please enter password")
                                                   : QString()))
                return;
            dialog->acceptWhen(m_controller->changePassword(fullName, typed));
        });
    password->setFocus();
    dialog->open();
}

void UserManagementScreen::showMessages() {
    // The index doubles as the UserField value, which holds because buildForm() stored each field
    // under its own. Empty messages are passed on too, and so remove the earlier ones.
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setMessage(m_controller->message(UserField(i)));
    m_role->setMessage(m_controller->message(UserField::Role));
}

// The controller has already cleared its own texts and role, so changes reported by these widgets
// only repeat the empty values it holds.
void UserManagementScreen::showResetForm() {
    for (auto* field : m_fields) field->setText(QString());
    m_role->setCurrentText(QString());
}

}  // namespace korvane::screens
