#pragma once

#include <QWidget>

#include "security/session.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace korvane::login {

class LoginController;

// The first page: cover picture on the left half, the two-stage form on the
// right half. Reads the login settings from core::AppSettings::current().
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget* parent = nullptr);

    LoginController* controller() const { return m_controller; }

    // The first stage again with empty inputs and no message, as after
    // "Sign out": nothing typed by the last user is left.
    void reset();

signals:
    void loggedIn(const korvane::security::Session& session);

public slots:
    void _checkOrganisation();
    void _login();

private:
    void showState();

    LoginController* m_controller;
    QLabel* m_profilePicture;
    QLineEdit* m_organisation;
    QLineEdit* m_email;
    QLineEdit* m_password;
    QWidget* m_credentials;
    QLabel* m_message;
    QProgressBar* m_busy;  // shown while the password is checked
    QLabel* m_setUpHint;   // shown while the installation has no login
};

}  // namespace korvane::login
