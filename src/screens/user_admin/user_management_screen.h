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
// users or open the user's edit dialog (role and password). The flows live in
// UserManagementController; this widget wires them to inputs and dialogs.
class UserManagementScreen : public ui::ListFrame {
    Q_OBJECT
public:
    explicit UserManagementScreen(QWidget* parent = nullptr);

    UserManagementController* controller() const { return m_controller; }

    // Opens "Edit User" for that full name: its role choice starts on the
    // role of `roleCode` ("admin", else a regular user), its password field
    // holds `startingText`.
    void _showUpdatePopupScreen(const QString& fullName, const QString& roleCode,
                                const QString& startingText);

private:
    QWidget* buildForm();
    void showMessages();
    void showResetForm();

    UserManagementController* m_controller;
    std::array<ui::FormField*, 3> m_fields{};  // full name, email, password
    ui::FormDropdown* m_role = nullptr;
};

}  // namespace korvane::screens
