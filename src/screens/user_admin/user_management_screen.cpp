#include "screens/user_admin/user_management_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "screens/user_admin/user_management_controller.h"
#include "ui/form_dropdown.h"
#include "ui/form_field.h"
#include "ui/list_frame.h"
#include "ui/theme.h"
#include "ui/value_edit_dialog.h"
#include "ui/wrapping_label.h"

namespace korvane::screens {

namespace {

QLabel* boldHeading(const QString& text, const QString& objectName, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    heading->setObjectName(objectName);
    ui::theme::applyTextRole(heading, ui::theme::TextRole::TitleMedium);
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
    // Users who share an e-mail lock each other out: the list says so.
    auto* shared = new ui::WrappingLabel(QString(), this);
    shared->setObjectName(QStringLiteral("sharedEmails"));
    shared->setStyleSheet(QStringLiteral("color: #EF9A9A;"));
    shared->hide();
    addAboveTable(shared);
    connect(m_controller, &lists::ListController::rowsChanged, shared, [this, shared] {
        const QStringList notices = m_controller->sharedEmailNotices();
        shared->setText(notices.join(u'\n'));
        shared->setVisible(!notices.isEmpty());
    });
    showBusyWhileLoading();
    setFailedText(QStringLiteral("Error loading users"));

    onRowAction(ui::RowAction::Delete,
                [this](const QStringList& row) { m_controller->deleteUsers(row.value(0)); });
    // A new password is typed afresh; the stored one is never shown.
    onRowAction(ui::RowAction::Edit, [this](const QStringList& row) {
        _showUpdatePopupScreen(row.value(0), QString());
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
    layout->addWidget(
        boldHeading(QStringLiteral("Create New User"), QStringLiteral("createUserHeading"), form));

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
    layout->addSpacing(16);
    layout->addWidget(
        boldHeading(QStringLiteral("User List"), QStringLiteral("userListHeading"), form));
    return form;
}

void UserManagementScreen::_showUpdatePopupScreen(const QString& fullName,
                                                  const QString& startingText) {
    ui::openValueEdit(this,
                      {.title = QStringLiteral("Update Password"),
                       .objectName = QStringLiteral("updatePasswordDialog"),
                       .keyLine = QStringLiteral("User: ") + fullName,
                       .keyLineName = QStringLiteral("userLine"),
                       .label = QStringLiteral("New Password"),
                       .inputName = QStringLiteral("newPasswordInput"),
                       .kind = ui::ValueEdit::Kind::Secret,
                       .startingText = startingText},
                      [this, fullName](const QString& typed) {
                          return m_controller->changePassword(fullName, typed);
                      });
}

void UserManagementScreen::showMessages() {
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setMessage(m_controller->message(UserField(i)));
    m_role->setMessage(m_controller->message(UserField::Role));
}

void UserManagementScreen::showResetForm() {
    for (auto* field : m_fields) field->setText(QString());
    m_role->setCurrentText(QString());
}

}  // namespace korvane::screens
