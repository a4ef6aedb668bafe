#include "screens/login/login_controller.h"

#include "core/guarded_then.h"
#include "security/password_hash.h"

namespace korvane::login {

LoginController::LoginController(core::AppSettings::Login settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)) {}

QString LoginController::setUpText(const QString& settingsPath) {
    const QString file = settingsPath.isEmpty() ? QStringLiteral("korvane.ini") : settingsPath;
    return QStringLiteral(
               "No login is set up for this installation yet. Set one up with\n"
               "korvane-config --file \"%1\" login --organisation ORGANISATION --user EMAIL\n"
               "(it reads the password from standard input).\n"
               "Settings file: %1\n"
               "scripts/run creates a demo installation with a login of its own.")
        .arg(file);
}

void LoginController::checkOrganisation(const QString& organisationInput) {
    const QString organisation = organisationInput.trimmed().toLower();
    // A missing setting matches nothing, not even an empty input.
    m_organisationVerified =
        !m_settings.organisation.isEmpty() && organisation == m_settings.organisation;
    m_message = m_organisationVerified ? QString() : invalidOrganisationText();
    emit changed();
}

QFuture<void> LoginController::logIn(const QString& emailInput, const QString& passwordInput) {
    // The button only exists in the second stage.
    if (!m_organisationVerified || m_checkingPassword) return QtFuture::makeReadyFuture();
    const QString email = emailInput.trimmed().toLower();
    const QString password = passwordInput.trimmed();
    const bool userMatches = !m_settings.user.isEmpty() && email == m_settings.user;
    // Verified either way, so a wrong user name costs the same as a wrong password.
    m_checkingPassword = true;
    // The last try's message would otherwise stand as this one's outcome.
    if (!m_message.isEmpty()) {
        m_message.clear();
        emit changed();
    }
    return core::thenGuarded(security::passwordMatchesOffThread(password, m_settings.passwordHash),
                             this, [this, userMatches](bool passwordOk) {
                                 m_checkingPassword = false;
                                 // The organisation was checked again meanwhile and failed.
                                 if (!m_organisationVerified) return;
                                 if (userMatches && passwordOk) {
                                     emit loggedIn();
                                     return;
                                 }
                                 m_message = invalidCredentialsText();
                                 emit changed();
                             });
}

}  // namespace korvane::login
