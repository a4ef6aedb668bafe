#include "screens/login/login_controller.h"

#include <QPromise>
#include <cstdio>

#include "core/guarded_then.h"
#include "security/password_hash.h"
#include "store/store_instance.h"

namespace korvane::login {

namespace {

const QString kUsers = QStringLiteral("usermanagement");

// A managed user whose password may be tried.
struct Candidate {
    security::Session session;
    QString hash;
};

QString textField(const store::Document& document, const QString& name) {
    const auto value = document.field(name);
    return value && value->isString() ? value->toString() : QString();
}

// Exactly one document, holding an Argon2id hash. Two documents for one
// e-mail are ambiguous: neither signs in.
std::optional<Candidate> candidateOf(const store::Documents& found) {
    if (found.size() != 1) return std::nullopt;
    const store::Document& user = found.front();
    const QString hash = textField(user, QStringLiteral("password"));
    if (!security::readArgon2idHash(hash)) return std::nullopt;
    const QString email = textField(user, QStringLiteral("email"));
    const QString fullName = textField(user, QStringLiteral("fullName"));
    // Only the exact code grants administration; anything else is a user.
    const bool isAdmin = textField(user, QStringLiteral("role")) == QLatin1String("admin");
    return Candidate{{fullName.isEmpty() ? email : fullName, email, isAdmin}, hash};
}

// The reason goes to the operator; the person at the login sees only the
// usual failure. StoreError::detail() holds the status and the store's
// message, never the typed password.
void reportLookupFailure(const store::StoreError& error) {
    std::fprintf(stderr, "Sign-in lookup in %s failed: %s\n", qPrintable(kUsers),
                 qPrintable(error.detail()));
    std::fflush(stderr);
}

}  // namespace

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

void LoginController::reset() {
    ++m_attempt;
    m_checkingPassword = false;
    m_organisationVerified = false;
    m_message.clear();
    emit changed();
}

QFuture<void> LoginController::logIn(const QString& emailInput, const QString& passwordInput) {
    // The button only exists in the second stage.
    if (!m_organisationVerified || m_checkingPassword) return QtFuture::makeReadyFuture();
    m_checkingPassword = true;
    // The last try's message would otherwise stand as this one's outcome.
    m_message.clear();
    emit changed();

    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();

    // The installation's user: compared as it always was, and without the
    // store, so it signs in while the store is unreachable.
    const QString email = emailInput.trimmed().toLower();
    if (!m_settings.user.isEmpty() && email == m_settings.user) {
        verify(passwordInput.trimmed(), m_settings.passwordHash,
               security::Session{m_settings.user, m_settings.user, true}, done);
        return finished;
    }

    // A managed user: the user screen stores e-mail and password as typed,
    // so both are taken as typed here.
    const auto store = store::Firestore::instance();
    if (!store) {
        reportLookupFailure(store.error());
        verify(passwordInput, m_settings.passwordHash, std::nullopt, done);
        return finished;
    }
    const quint64 attempt = m_attempt;
    core::thenGuarded(
        (*store)->collection(kUsers).whereEqualTo(QStringLiteral("email"),
                                                  store::Value(emailInput)),
        this,
        [this, attempt, passwordInput, done](const store::StoreResult<store::Documents>& found) {
            if (attempt != m_attempt) return;  // reset meanwhile; `done` ends as cancelled
            if (!found) reportLookupFailure(found.error());
            const auto candidate = found ? candidateOf(*found) : std::nullopt;
            if (candidate)
                verify(passwordInput, candidate->hash, candidate->session, done);
            else
                // No one to sign in: still verify once, so this failure takes
                // as long as a wrong password.
                verify(passwordInput, m_settings.passwordHash, std::nullopt, done);
        });
    return finished;
}

void LoginController::verify(const QString& password, const QString& hash,
                             std::optional<security::Session> who,
                             std::shared_ptr<QPromise<void>> done) {
    const quint64 attempt = m_attempt;
    core::thenGuarded(security::passwordMatchesOffThread(password, hash), this,
                      [this, attempt, who = std::move(who), done](bool passwordOk) {
                          if (attempt != m_attempt) return;
                          m_checkingPassword = false;
                          // The organisation was checked again meanwhile and failed.
                          if (!m_organisationVerified) {
                              emit changed();
                          } else if (who && passwordOk) {
                              emit changed();
                              emit loggedIn(*who);
                          } else {
                              m_message = invalidCredentialsText();
                              emit changed();
                          }
                          done->finish();
                      });
}

}  // namespace korvane::login
