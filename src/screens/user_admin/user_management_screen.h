#pragma once

#include <array>

#include "ui/list_frame.h"

namespace korvane::ui {
class FormDropdown;
class FormField;
}  // namespace korvane::ui

namespace korvane::screens {

class UserManagementController;

// The user list: app bar with refresh, the search input (it filters only the
// table), the "Create New User" form, and the ruled table whose rows delete
// users or open the password dialog. The flows live in
// UserManagementController; this widget wires them to inputs and dialogs.
class UserManagementScreen : public ui::ListFrame {
    Q_OBJECT
public:
    explicit UserManagementScreen(QWidget* parent = nullptr);

    UserManagementController* controller() const { return m_controller; }

    // Opens "Update Password" for that full name, its field holding `startingText`.
    void _showUpdatePopupScreen(const QString& fullName, const QString& startingText);

private:
    QWidget* buildForm();
    void showMessages();
    void showResetForm();

    UserManagementController* m_controller;
    std::array<ui::FormField*, 3> m_fields{};  // full name, email, password
    ui::FormDropdown* m_role = nullptr;
};

}  // namespace korvane::screens
