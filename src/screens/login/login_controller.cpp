#include "screens/login/login_controller.h"

#include "screens/login/password_hash.h"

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

void LoginController::logIn(const QString& emailInput, const QString& passwordInput) {
    if (!m_organisationVerified) return;  // the button only exists in the second stage
    const QString email = emailInput.trimmed().toLower();
    const QString password = passwordInput.trimmed();
    const bool userMatches = !m_settings.user.isEmpty() && email == m_settings.user;
    // Verified either way, so a wrong user name costs the same as a wrong password.
    const bool passwordOk = passwordMatches(password, m_settings.passwordHash);
    if (userMatches && passwordOk) {
        emit loggedIn();
        return;
    }
    m_message = invalidCredentialsText();
    emit changed();
}

}  // namespace korvane::login
