#pragma once

// Sign-in of users kept in `usermanagement`, written by the user screen's own
// controller, against whichever store the test installed (the embedded one
// or the emulator).
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "screens/login/login_controller.h"
#include "screens/user_admin/user_management_controller.h"
#include "security/password_hash.h"
#include "support/qt_printers.h"

namespace korvane::testing {

inline const QString kSettingsUser = QStringLiteral("jo@acme.example");
inline const QString kSettingsPassword = QStringLiteral("S3cret pw");

// Hashing is slow on purpose; one hash serves every test.
inline core::AppSettings::Login loginSettings() {
    static const QString hash = security::hashPassword(kSettingsPassword).value_or(QString());
    return {QStringLiteral("acme"), kSettingsUser, hash};
}

inline bool waitFor(QFuture<bool> future) {
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000)) return false;
    return future.resultCount() > 0 && future.result();
}

// Adds a user through the "Create New User" form's flow.
inline void createUser(const QString& fullName, const QString& email, const QString& password,
                       const QString& roleLabel) {
    screens::UserManagementController users;
    users.setText(screens::UserField::FullName, fullName);
    users.setText(screens::UserField::Email, email);
    users.setText(screens::UserField::Password, password);
    users.setRole(roleLabel);
    ASSERT_TRUE(waitFor(users.createUser())) << fullName.toStdString();
}

struct SignIn {
    bool ok = false;
    security::Session session;
    QString message;
};

// One second-stage login from a fresh login page.
inline SignIn signIn(const QString& email, const QString& password) {
    login::LoginController controller(loginSettings());
    controller.checkOrganisation(QStringLiteral("acme"));
    SignIn outcome;
    QObject::connect(&controller, &login::LoginController::loggedIn, &controller,
                     [&](const security::Session& session) {
                         outcome.ok = true;
                         outcome.session = session;
                     });
    QFuture<void> check = controller.logIn(email, password);
    EXPECT_TRUE(QTest::qWaitFor([&] { return check.isFinished(); }, 60000));
    EXPECT_FALSE(controller.checking());
    outcome.message = controller.message();
    return outcome;
}

// An administrator and a regular user made on the user screen sign in with
// their full name and role; the installation's user still signs in beside them.
inline void managedUsersSignInWithTheirRole() {
    createUser(QStringLiteral("Ada Admin"), QStringLiteral("ada@acme.example"),
               QStringLiteral("ada pw"), QStringLiteral("Administrator"));
    createUser(QStringLiteral("Uli User"), QStringLiteral("Uli@Acme.example"),
               QStringLiteral(" uli pw "), QStringLiteral("Regular User"));
    const struct {
        const char* name;
        QString email;
        QString password;
        bool ok;
        security::Session session;
    } cases[] = {
        {"administrator",
         QStringLiteral("ada@acme.example"),
         QStringLiteral("ada pw"),
         true,
         {QStringLiteral("Ada Admin"), QStringLiteral("ada@acme.example"), true}},
        // As stored: letter case and blanks are part of e-mail and password.
        {"regular user",
         QStringLiteral("Uli@Acme.example"),
         QStringLiteral(" uli pw "),
         true,
         {QStringLiteral("Uli User"), QStringLiteral("Uli@Acme.example"), false}},
        {"e-mail in other letter case",
         QStringLiteral("uli@acme.example"),
         QStringLiteral(" uli pw "),
         false,
         {}},
        {"password trimmed",
         QStringLiteral("Uli@Acme.example"),
         QStringLiteral("uli pw"),
         false,
         {}},
        {"installation's user",
         QStringLiteral(" Jo@ACME.example "),
         kSettingsPassword,
         true,
         {kSettingsUser, kSettingsUser, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SignIn outcome = signIn(c.email, c.password);
        EXPECT_EQ(outcome.ok, c.ok);
        if (c.ok) {
            EXPECT_TRUE(outcome.message.isEmpty());
            EXPECT_EQ(outcome.session.name, c.session.name);
            EXPECT_EQ(outcome.session.email, c.session.email);
            EXPECT_EQ(outcome.session.isAdmin, c.session.isAdmin);
        } else {
            EXPECT_EQ(outcome.message, QStringLiteral("Invalid email or password"));
        }
    }
}

}  // namespace korvane::testing
