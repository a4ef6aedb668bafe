/*
 * Signs users in against a store installed for the length of one test and checks the resulting
 * session or the refusal message. Two tests use an embedded database file in a temporary
 * directory; the other two use a fake backend that is filled by hand, counts its reads and can
 * fail or hold back its answers. The helpers createUser and signIn are passed no store and work on
 * the one installed at that moment, so an InstalledStore must exist before either is called. The
 * last test leaves the helpers aside and drives the login screen with mouse clicks.
 */
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "managed_sign_in.h"
#include "screens/login/login_screen.h"
#include "store/local/local_backend.h"
#include "store/store_instance.h"
#include "support/fake_backend.h"

namespace korvane::testing {
namespace {

const QString kUsers = QStringLiteral("usermanagement");
const QString kBadCredentials = QStringLiteral("Invalid email or password");

// The store a test signs in against, dropped again when the test ends.
struct InstalledStore {
    // A test that needs to inspect its backend keeps its own shared_ptr and passes a copy, so call
    // counts can still be read after the move.
    explicit InstalledStore(std::shared_ptr<store::Backend> backend) {
        store::Firestore::installForTesting(std::move(backend));
    }
    // Being a destructor, this also runs when an ASSERT leaves the test early, so the next test
    // does not inherit the store.
    ~InstalledStore() { store::Firestore::resetForTesting(); }
};

// EXPECT is used because ASSERT cannot return from a function with a result. A failed open is
// therefore reported here and the caller goes on with a null store.
std::shared_ptr<store::Backend> embeddedStore(const QTemporaryDir& dir) {
    auto backend = store::openLocalBackend(dir.filePath(QStringLiteral("korvane.db")));
    EXPECT_TRUE(backend) << (backend ? "" : backend.error().text().toStdString());
    return backend ? *backend : nullptr;
}

TEST(ManagedSignIn, UsersOfTheEmbeddedStoreSignInWithTheirRole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Declared after the directory and so destroyed before it: the store is dropped first, then
    // the folder holding its file is removed.
    InstalledStore installed(embeddedStore(dir));
    managedUsersSignInWithTheirRole();
}

// The password dialog's new hash is the one the next sign-in checks.
TEST(ManagedSignIn, AChangedPasswordCountsFromTheNextSignIn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    InstalledStore installed(embeddedStore(dir));
    createUser(QStringLiteral("Pat Fitter"), QStringLiteral("pat@acme.example"),
               QStringLiteral("old pw"), QStringLiteral("Regular User"));
    // An ASSERT inside createUser leaves only that helper, so this one is what stops the test if
    // the user was not made. It also proves that the old password worked, without which its later
    // refusal would show nothing.
    ASSERT_TRUE(signIn(QStringLiteral("pat@acme.example"), QStringLiteral("old pw")).ok);
    {
        // The controller lives in its own block, so it is gone before the next sign-in and the new
        // hash can only come from the store.
        screens::UserManagementController users;
        ASSERT_TRUE(
            waitFor(users.changePassword(QStringLiteral("Pat Fitter"), QStringLiteral("new pw"))));
    }
    EXPECT_FALSE(signIn(QStringLiteral("pat@acme.example"), QStringLiteral("old pw")).ok);
    const SignIn renewed = signIn(QStringLiteral("pat@acme.example"), QStringLiteral("new pw"));
    EXPECT_TRUE(renewed.ok);
    EXPECT_EQ(renewed.session.name, QStringLiteral("Pat Fitter"));
}

// What a stored record holds decides; every failure reads the same, and
// the installation's user signs in whatever the store holds or does.
TEST(ManagedSignIn, StoredRecordsDecideAndEveryFailureLooksTheSame) {
    // A failed hashing gives an empty string, which the next line stops on, since the rows below
    // need a hash that matches "pw".
    static const QString hash = security::hashPassword(QStringLiteral("pw")).value_or(QString());
    ASSERT_FALSE(hash.isEmpty());
    // The password is a store::Value so that a row can hold something other than text. A role of
    // nullopt leaves the field out of the record altogether.
    const auto record = [](const QString& email, const store::Value& password,
                           std::optional<QString> role) {
        store::Fields fields{{QStringLiteral("fullName"), QStringLiteral("Kim Keeper")},
                             {QStringLiteral("email"), email},
                             {QStringLiteral("password"), password}};
        if (role) fields.insert(QStringLiteral("role"), *role);
        return fields;
    };
    // Only the algorithm's name inside the encoded hash changes. If the tag were not found, the
    // string would stay a valid hash and the row using it would sign in, failing the test.
    QString argon2i = hash;
    argon2i.replace(QStringLiteral("$argon2id$"), QStringLiteral("$argon2i$"));
    const QString kim = QStringLiteral("kim@acme.example");
    enum Outcome { Refused, SignsInAsUser, SignsInAsAdmin };
    const struct {
        const char* name;
        std::function<void(FakeBackend&)> arrange;
        QString password;
        Outcome outcome;
    } cases[] = {
        {"administrator",
         [&](FakeBackend& s) { s.put(kUsers, record(kim, hash, QStringLiteral("admin"))); },
         QStringLiteral("pw"), SignsInAsAdmin},
        {"role in capitals counts as user",
         [&](FakeBackend& s) { s.put(kUsers, record(kim, hash, QStringLiteral("Admin"))); },
         QStringLiteral("pw"), SignsInAsUser},
        {"no role counts as user",
         [&](FakeBackend& s) { s.put(kUsers, record(kim, hash, std::nullopt)); },
         QStringLiteral("pw"), SignsInAsUser},
        {"wrong password",
         [&](FakeBackend& s) { s.put(kUsers, record(kim, hash, QStringLiteral("admin"))); },
         QStringLiteral("pW"), Refused},
        {"unknown e-mail",
         [&](FakeBackend& s) {
             // The record's hash fits the password typed, but sign-in below is always tried as
             // kim, so only the e-mail can cause the refusal.
             s.put(kUsers,
                   record(QStringLiteral("al@acme.example"), hash, QStringLiteral("admin")));
         },
         QStringLiteral("pw"), Refused},
        {"two records for one e-mail",
         [&](FakeBackend& s) {
             // Both records match e-mail and password, so the duplicate alone must lead to the
             // refusal; neither record may win.
             s.put(kUsers, record(kim, hash, QStringLiteral("admin")));
             s.put(kUsers, record(kim, hash, QStringLiteral("user")));
         },
         QStringLiteral("pw"), Refused},
        {"not an Argon2id hash",
         [&](FakeBackend& s) { s.put(kUsers, record(kim, argon2i, QStringLiteral("admin"))); },
         QStringLiteral("pw"), Refused},
        {"password kept in the clear",
         [&](FakeBackend& s) {
             // The typed password equals the stored text, so a plain comparison would wrongly let
             // this row in.
             s.put(kUsers, record(kim, QStringLiteral("pw"), QStringLiteral("admin")));
         },
         QStringLiteral("pw"), Refused},
        {"password not a text",
         [&](FakeBackend& s) { s.put(kUsers, record(kim, qint64(7), QStringLiteral("admin"))); },
         QStringLiteral("7"), Refused},
        {"store unreachable",
         [&](FakeBackend& s) {
             // The record itself would sign in as an administrator. The failing read is thus the
             // only reason for refusal, and its error text must not replace the common message.
             s.put(kUsers, record(kim, hash, QStringLiteral("admin")));
             s.setFailure(FakeBackend::Op::EqualityRead,
                          store::StoreError{store::StatusCode::Unavailable,
                                            QStringLiteral("failed to connect to all addresses")});
         },
         QStringLiteral("pw"), Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets an empty backend of its own, so neither records nor read counts carry over
        // from the row before.
        auto backend = FakeBackend::make();
        c.arrange(*backend);
        InstalledStore installed(backend);
        const SignIn outcome = signIn(kim, c.password);
        EXPECT_EQ(outcome.ok, c.outcome != Refused);
        if (outcome.ok) {
            EXPECT_EQ(outcome.session.name, QStringLiteral("Kim Keeper"));
            EXPECT_EQ(outcome.session.isAdmin, c.outcome == SignsInAsAdmin);
        } else {
            EXPECT_EQ(outcome.message, kBadCredentials);
        }
        // One read for each attempt, whatever its result: a missing record or a failed read leads
        // to no retry.
        EXPECT_EQ(backend->callCount(FakeBackend::Op::EqualityRead), 1);

        const SignIn settingsUser = signIn(kSettingsUser, kSettingsPassword);
        EXPECT_TRUE(settingsUser.ok);
        EXPECT_TRUE(settingsUser.session.isAdmin);
        // Still 1 after the second sign-in, and in the last row the store's reads are failing as
        // well.
        EXPECT_EQ(backend->callCount(FakeBackend::Op::EqualityRead), 1)
            << "the installation's user is checked without the store";
    }

    // Without any store the installation's user still signs in.
    EXPECT_EQ(signIn(kim, QStringLiteral("pw")).message, kBadCredentials);
    EXPECT_TRUE(signIn(kSettingsUser, kSettingsPassword).ok);
}

// The screen shows that it is checking, and a second press meanwhile starts
// no second check.
TEST(ManagedSignInScreen, BusyWhileCheckingAndASecondPressIsIgnored) {
    auto backend = FakeBackend::make();
    InstalledStore installed(backend);
    // The screen is constructed without settings, unlike the controller in signIn, so they are
    // made current before it exists.
    core::AppSettings settings;
    settings.login = loginSettings();
    core::AppSettings::setCurrent(settings);
    {
        // The inner block destroys the screen while its settings and store are still in place.
        login::LoginScreen screen;
        screen.resize(900, 600);
        screen.show();
        QSignalSpy loggedIn(&screen, &login::LoginScreen::loggedIn);
        auto* busy = screen.findChild<QProgressBar*>(QStringLiteral("loginBusy"));
        auto* logIn = screen.findChild<QPushButton*>(QStringLiteral("logInButton"));
        ASSERT_TRUE(busy && logIn);
        screen.findChild<QLineEdit*>(QStringLiteral("organisationInput"))
            ->setText(QStringLiteral("acme"));
        // Passes the first stage by a direct call, as the e-mail and password belong to the
        // second.
        screen._checkOrganisation();
        screen.findChild<QLineEdit*>(QStringLiteral("emailInput"))
            ->setText(QStringLiteral("kim@acme.example"));
        screen.findChild<QLineEdit*>(QStringLiteral("passwordInput"))
            ->setText(QStringLiteral("pw"));
        EXPECT_FALSE(busy->isVisible());

        // Set before the click, so the read stays unanswered and the busy state can be observed
        // without a race.
        backend->setHeld(true);
        QTest::mouseClick(logIn, Qt::LeftButton);
        EXPECT_TRUE(busy->isVisible());
        QTest::mouseClick(logIn, Qt::LeftButton);
        EXPECT_EQ(backend->callCount(FakeBackend::Op::EqualityRead), 1);
        backend->releaseAll();
        // The answer is handled in the event loop, so the test has to wait. The store is empty,
        // which makes kim an unknown user and ends in the usual refusal.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !busy->isVisible(); }, 20000));
        EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("loginMessage"))->text(),
                  kBadCredentials);
        // Counted again after the release, because a second press that had merely been queued
        // would show up only now.
        EXPECT_EQ(backend->callCount(FakeBackend::Op::EqualityRead), 1);
        EXPECT_EQ(loggedIn.count(), 0);
    }
    // Current settings outlive the test, so they are put back to defaults for those that follow.
    core::AppSettings::setCurrent({});
}

}  // namespace
}  // namespace korvane::testing
