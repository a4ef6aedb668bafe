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

bool unreachable(const store::StoreError& error) {
    return error.code == store::StatusCode::Unavailable ||
           error.code == store::StatusCode::DeadlineExceeded;
}

// Exactly one document, holding an Argon2id hash no dearer than the ones this
// program writes. Two documents for one e-mail are ambiguous: neither signs in.
std::optional<Candidate> candidateOf(const store::Documents& found) {
    if (found.size() != 1) return std::nullopt;
    const store::Document& user = found.front();
    const QString hash = textField(user, QStringLiteral("password"));
    const auto costs = security::readArgon2idHash(hash);
    if (!costs) return std::nullopt;
    if (security::exceedsWrittenCosts(*costs)) {
        // Trying it would show that the account exists, and could hold a
        // gigabyte for seconds per try.
        const auto written = security::writtenCosts();
        std::fprintf(stderr,
                     "Sign-in refused: the password hash of %s/%s asks for more than this "
                     "program writes (m=%llu, t=%llu, p=%llu); it was not tried\n",
                     qPrintable(kUsers), qPrintable(user.id()),
                     static_cast<unsigned long long>(written.memoryKiB),
                     static_cast<unsigned long long>(written.timeCost),
                     static_cast<unsigned long long>(written.lanes));
        std::fflush(stderr);
        return std::nullopt;
    }
    const QString email = textField(user, QStringLiteral("email"));
    const QString fullName = textField(user, QStringLiteral("fullName"));
    // Only the exact code grants administration; anything else is a user.
    const bool isAdmin = textField(user, QStringLiteral("role")) == QLatin1String("admin");
    return Candidate{{fullName.isEmpty() ? email : fullName, email, isAdmin}, hash};
}

// The reason goes to the operator; the person at the login sees only the
// usual failure, or that the store cannot be reached. StoreError::detail()
// holds the status and the store's message, never the typed password.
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
    // store, so it signs in while the store is unreachable. A wrong password
    // then waits for the look-up a managed e-mail makes, so that its failure
    // takes as long as theirs.
    const QString email = emailInput.trimmed().toLower();
    if (!m_settings.user.isEmpty() && email == m_settings.user) {
        const security::Session session{m_settings.user, m_settings.user, true};
        checkPassword(passwordInput.trimmed(), m_settings.passwordHash,
                      [this, emailInput, session, done](bool passwordOk) {
                          if (passwordOk) return finish(session, {}, done);
                          lookUp(emailInput, [this, done](const Found&) {
                              finish(std::nullopt, invalidCredentialsText(), done);
                          });
                      });
        return finished;
    }

    // A managed user: the user screen stores e-mail and password as typed,
    // so both are taken as typed here. With no one to sign in, the password
    // is still verified once, so the failure takes as long as a wrong one.
    lookUp(emailInput, [this, passwordInput, done](const Found& found) {
        const QString failure =
            found.unreachable ? storeUnreachableText() : invalidCredentialsText();
        checkPassword(passwordInput, found.who ? found.hash : m_settings.passwordHash,
                      [this, who = found.who, failure, done](bool passwordOk) {
                          finish(passwordOk ? who : std::nullopt, failure, done);
                      });
    });
    return finished;
}

void LoginController::lookUp(const QString& email, std::function<void(Found)> then) {
    const auto store = store::Firestore::instance();
    if (!store) {
        reportLookupFailure(store.error());
        then(Found{std::nullopt, {}, true});
        return;
    }
    const quint64 attempt = m_attempt;
    core::thenGuarded(
        (*store)->collection(kUsers).whereEqualTo(QStringLiteral("email"), store::Value(email)),
        this, [this, attempt, then](const store::StoreResult<store::Documents>& found) {
            if (attempt != m_attempt) return;  // reset meanwhile; the check ends as cancelled
            if (!found) {
                reportLookupFailure(found.error());
                return then(Found{std::nullopt, {}, unreachable(found.error())});
            }
            const auto candidate = candidateOf(*found);
            if (!candidate) return then(Found{});
            then(Found{candidate->session, candidate->hash, false});
        });
}

void LoginController::checkPassword(const QString& password, const QString& hash,
                                    std::function<void(bool)> then) {
    const quint64 attempt = m_attempt;
    core::thenGuarded(security::passwordMatchesOffThread(password, hash), this,
                      [this, attempt, then](bool passwordOk) {
                          if (attempt != m_attempt) return;
                          then(passwordOk);
                      });
}

void LoginController::finish(const std::optional<security::Session>& who, const QString& failure,
                             const std::shared_ptr<QPromise<void>>& done) {
    m_checkingPassword = false;
    // The organisation was checked again meanwhile and failed.
    if (!m_organisationVerified) {
        emit changed();
    } else if (who) {
        emit changed();
        emit loggedIn(*who);
    } else {
        m_message = failure;
        emit changed();
    }
    done->finish();
}

}  // namespace korvane::login
