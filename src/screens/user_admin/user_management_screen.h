#pragma once

#include <array>
#include <optional>

#include "ui/list_frame.h"

class QToolButton;

namespace korvane::ui {
class FormDropdown;
class FormField;
}  // namespace korvane::ui

namespace korvane::screens {

class UserManagementController;

// The user list: app bar with refresh, the search input (it filters only the
// table), the "Create New User" form (folded to its heading while the window
// is too short for it and 8 rows of the list, unless the person unfolded or
// folded it), and the ruled table whose rows delete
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildForm();
    void fitForm();
    void showFolded(bool folded);
    void showMessages();
    void showResetForm();

    UserManagementController* m_controller;
    std::array<ui::FormField*, 3> m_fields{};  // full name, email, password
    ui::FormDropdown* m_role = nullptr;
    QToolButton* m_fold = nullptr;
    QWidget* m_formFields = nullptr;
    QWidget* m_listHeading = nullptr;
    QWidget* m_body = nullptr;  // the list's part: table or loading text
    std::optional<bool> m_foldedByPerson;
};

}  // namespace korvane::screens
