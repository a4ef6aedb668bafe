#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "core/app_settings.h"
#include "security/session.h"

template <typename T>
class QPromise;

namespace korvane::login {

// The two-stage login: organisation first, then e-mail and password. The
// installation's user (the login settings) is checked first and never needs
// the store; any other e-mail is looked up in `usermanagement`, whose
// Argon2id hash decides. Every failure reads the same and costs one
// password check, as a wrong password does.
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
    // True from a press of "Log In" until its outcome is known.
    bool checking() const { return m_checkingPassword; }
    // Back to the first stage with no message, as after "Sign out".
    void reset();

    static QString invalidOrganisationText() { return QStringLiteral("Invalid organisation name"); }
    static QString invalidCredentialsText() { return QStringLiteral("Invalid email or password"); }

signals:
    void changed();  // stage, message or checking
    // The main window goes over the login page, for `session`.
    void loggedIn(const korvane::security::Session& session);

private:
    // Verifies `password` against `hash` on a worker; signs `who` in when it
    // matches. Without `who` the outcome is a failure either way, after as
    // long as a wrong password takes.
    void verify(const QString& password, const QString& hash, std::optional<security::Session> who,
                std::shared_ptr<QPromise<void>> done);

    core::AppSettings::Login m_settings;
    bool m_organisationVerified = false;
    bool m_checkingPassword = false;
    quint64 m_attempt = 0;  // a reset drops the outcome of a check under way
    QString m_message;
};

}  // namespace korvane::login
