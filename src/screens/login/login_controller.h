#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include "core/app_settings.h"

namespace korvane::login {

// The two-stage login: organisation first, then user name and password, all
// compared with the installation's login settings. No store, no server.
class LoginController : public QObject {
    Q_OBJECT
public:
    explicit LoginController(core::AppSettings::Login settings, QObject* parent = nullptr);

    bool organisationVerified() const { return m_organisationVerified; }
    // False when the installation has no complete login yet: nobody can log in.
    bool loginConfigured() const {
        return !m_settings.organisation.isEmpty() && !m_settings.user.isEmpty() &&
               !m_settings.passwordHash.isEmpty();
    }
    // How to set a login up, naming the settings file at `settingsPath`.
    static QString setUpText(const QString& settingsPath);
    QString message() const { return m_message; }

    // Each press checks the inputs' current text again.
    void checkOrganisation(const QString& organisationInput);
    // The password is verified on a worker (it takes a good part of a
    // second); the outcome follows on the UI thread, and the returned future
    // finishes after it. A press while a check runs is ignored, so one login
    // never opens the main window twice. A check that starts clears the
    // last message.
    QFuture<void> logIn(const QString& emailInput, const QString& passwordInput);

    static QString invalidOrganisationText() { return QStringLiteral("Invalid organisation name"); }
    static QString invalidCredentialsText() { return QStringLiteral("Invalid email or password"); }

signals:
    void changed();   // stage or message
    void loggedIn();  // the main window goes over the login page

private:
    core::AppSettings::Login m_settings;
    bool m_organisationVerified = false;
    bool m_checkingPassword = false;
    QString m_message;
};

}  // namespace korvane::login
