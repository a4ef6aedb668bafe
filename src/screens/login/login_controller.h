#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/app_settings.h"
#include "security/session.h"

template <typename T>
class QPromise;

namespace korvane::login {

// The two-stage login: organisation first, then e-mail and password. The
// installation's user (the login settings) is checked first and signs in
// without the store; any other e-mail is looked up in `usermanagement`,
// whose Argon2id hash decides. Every failure costs one look-up and one
// password check, in whichever order, so no e-mail fails faster than
// another; every failure but a store that cannot be reached reads the same.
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
    static QString storeUnreachableText() {
        return QStringLiteral(
            "Cannot check this sign-in: the document store cannot be reached. Only the "
            "installation's administrator can sign in now.");
    }

signals:
    void changed();  // stage, message or checking
    // The main window goes over the login page, for `session`.
    void loggedIn(const korvane::security::Session& session);

private:
    // What the look-up of a managed e-mail found: the one user it may sign
    // in with that user's hash, or no one (`unreachable` when the store
    // could not be asked).
    struct Found {
        std::optional<security::Session> who;
        QString hash;
        bool unreachable = false;
    };
    // Looks `email` up as typed; `then` runs on this thread unless the
    // attempt was reset meanwhile.
    void lookUp(const QString& email, std::function<void(Found)> then);
    // Verifies `password` against `hash` on a worker; as lookUp.
    void checkPassword(const QString& password, const QString& hash,
                       std::function<void(bool)> then);
    // The outcome: signs `who` in, or shows `failure`.
    void finish(const std::optional<security::Session>& who, const QString& failure,
                const std::shared_ptr<QPromise<void>>& done);

    core::AppSettings::Login m_settings;
    bool m_organisationVerified = false;
    bool m_checkingPassword = false;
    quint64 m_attempt = 0;  // a reset drops the outcome of a check under way
    QString m_message;
};

}  // namespace korvane::login
