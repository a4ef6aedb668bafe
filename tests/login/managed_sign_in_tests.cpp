#include <sodium.h>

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
const QString kUnreachable = QStringLiteral(
    "Cannot check this sign-in: the document store cannot be reached. Only the "
    "installation's administrator can sign in now.");

store::StoreError storeError(store::StatusCode code) {
    return {code, QStringLiteral("failed to connect to all addresses")};
}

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

// What a stored record holds decides; every failure reads the same but a
// store that cannot be reached, and the installation's user signs in
// whatever the store holds or does, while its wrong password waits for the
// same look-up as any other e-mail.
TEST(ManagedSignIn, StoredRecordsDecideAndEveryFailureLooksTheSame) {
    static const QString hash = security::hashPassword(QStringLiteral("pw")).value_or(QString());
    ASSERT_FALSE(hash.isEmpty());
    // Valid, with the right password, but one pass more than Create User writes.
    const QString dearer = [] {
        char out[crypto_pwhash_STRBYTES] = {};
        const auto written = security::writtenCosts();
        EXPECT_EQ(sodium_init() >= 0 && crypto_pwhash_str_alg(out, "pw", 2, written.timeCost + 1,
                                                              written.memoryKiB * 1024,
                                                              crypto_pwhash_ALG_ARGON2ID13) == 0,
                  true);
        return QString::fromLatin1(out);
    }();
    const auto record = [](const QString& email, const store::Value& password,
                           std::optional<QString> role) {
        store::Fields fields{{QStringLiteral("fullName"), QStringLiteral("Kim Keeper")},
                             {QStringLiteral("email"), email},
                             {QStringLiteral("password"), password}};
        if (role) fields.insert(QStringLiteral("role"), *role);
        return fields;
    };
    QString argon2i = hash;
    argon2i.replace(QStringLiteral("$argon2id$"), QStringLiteral("$argon2i$"));
    const QString kim = QStringLiteral("kim@acme.example");
    const auto failing = [&](store::StatusCode code) {
        return [&, code](FakeBackend& s) {
            s.put(kUsers, record(kim, hash, QStringLiteral("admin")));
            s.setFailure(FakeBackend::Op::EqualityRead, storeError(code));
        };
    };
    enum Outcome { Refused, Unreachable, SignsInAsUser, SignsInAsAdmin };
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
             s.put(kUsers,
                   record(QStringLiteral("al@acme.example"), hash, QStringLiteral("admin")));
         },
         QStringLiteral("pw"), Refused},
        {"two records for one e-mail",
         [&](FakeBackend& s) {
             s.put(kUsers, record(kim, hash, QStringLiteral("admin")));
             s.put(kUsers, record(kim, hash, QStringLiteral("user")));
         },
         QStringLiteral("pw"), Refused},
        {"not an Argon2id hash",
         [&](FakeBackend& s) { s.put(kUsers, record(kim, argon2i, QStringLiteral("admin"))); },
         QStringLiteral("pw"), Refused},
        {"hash dearer than this program writes",
         [&](FakeBackend& s) { s.put(kUsers, record(kim, dearer, QStringLiteral("admin"))); },
         QStringLiteral("pw"), Refused},
        {"password kept in the clear",
         [&](FakeBackend& s) {
             s.put(kUsers, record(kim, QStringLiteral("pw"), QStringLiteral("admin")));
         },
         QStringLiteral("pw"), Refused},
        {"password not a text",
         [&](FakeBackend& s) { s.put(kUsers, record(kim, qint64(7), QStringLiteral("admin"))); },
         QStringLiteral("7"), Refused},
        {"store unavailable", failing(store::StatusCode::Unavailable), QStringLiteral("pw"),
         Unreachable},
        {"store past its deadline", failing(store::StatusCode::DeadlineExceeded),
         QStringLiteral("pw"), Unreachable},
        {"store denies access", failing(store::StatusCode::PermissionDenied), QStringLiteral("pw"),
         Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto backend = FakeBackend::make();
        c.arrange(*backend);
        InstalledStore installed(backend);
        ::testing::internal::CaptureStderr();
        const SignIn outcome = signIn(kim, c.password);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(outcome.ok, c.outcome >= SignsInAsUser);
        if (outcome.ok) {
            EXPECT_EQ(outcome.session.name, QStringLiteral("Kim Keeper"));
            EXPECT_EQ(outcome.session.isAdmin, c.outcome == SignsInAsAdmin);
        } else {
            EXPECT_EQ(outcome.message, c.outcome == Unreachable ? kUnreachable : kBadCredentials);
        }
        EXPECT_EQ(backend->callCount(FakeBackend::Op::EqualityRead), 1);
        const bool refusedCosts = err.find("it was not tried") != std::string::npos;
        EXPECT_EQ(refusedCosts, QString::fromUtf8(c.name).contains(QStringLiteral("dearer")))
            << err;
        EXPECT_EQ(err.find("$argon2id$"), std::string::npos) << err;

        const SignIn settingsUser = signIn(kSettingsUser, kSettingsPassword);
        EXPECT_TRUE(settingsUser.ok);
        EXPECT_TRUE(settingsUser.session.isAdmin);
        EXPECT_EQ(backend->callCount(FakeBackend::Op::EqualityRead), 1)
            << "the installation's user signs in without the store";
        EXPECT_EQ(signIn(kSettingsUser, QStringLiteral("nope")).message, kBadCredentials);
        EXPECT_EQ(backend->callCount(FakeBackend::Op::EqualityRead), 2)
            << "a wrong password for the installation's user waits for the look-up";
    }

    // Without any store the installation's user still signs in; nobody else
    // is told that the password is wrong.
    EXPECT_EQ(signIn(kim, QStringLiteral("pw")).message, kUnreachable);
    EXPECT_TRUE(signIn(kSettingsUser, kSettingsPassword).ok);
    EXPECT_EQ(signIn(kSettingsUser, QStringLiteral("nope")).message, kBadCredentials);
}

// A wrong password for the installation's e-mail fails only when the
// managed look-up has answered, however late and whatever it answers, as
// any other e-mail's failure does.
TEST(ManagedSignIn, TheInstallationsWrongPasswordWaitsForTheLookUp) {
    for (const bool lookUpFails : {false, true}) {
        SCOPED_TRACE(lookUpFails);
        auto backend = FakeBackend::make();
        InstalledStore installed(backend);
        backend->setHeld(true);
        login::LoginController controller(loginSettings());
        controller.checkOrganisation(QStringLiteral("acme"));
        QFuture<void> check = controller.logIn(kSettingsUser, QStringLiteral("nope"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend->pendingCount() == 1; }, 60000));
        QTest::qWait(20);
        EXPECT_TRUE(controller.checking());
        EXPECT_FALSE(check.isFinished());
        if (lookUpFails)
            backend->releaseAtFailing(0, storeError(store::StatusCode::DeadlineExceeded));
        else
            backend->releaseAll();
        EXPECT_TRUE(QTest::qWaitFor([&] { return check.isFinished(); }, 60000));
        EXPECT_FALSE(controller.checking());
        EXPECT_EQ(controller.message(), kBadCredentials);
    }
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
