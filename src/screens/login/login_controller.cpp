#include "screens/login/login_controller.h"

#include "core/guarded_then.h"
#include "security/password_hash.h"

namespace korvane::login {

LoginController::LoginController(core::AppSettings::Login settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)) {}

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
