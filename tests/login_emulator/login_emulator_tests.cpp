// Managed users sign in against the Firestore emulator, and the
// installation's user signs in when the store cannot be reached.
#include <gtest/gtest.h>

#include "emulator_backend.h"
#include "managed_sign_in.h"
#include "store/store_instance.h"

namespace korvane::testing {
namespace {

// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// object. The variable exists only to make that call happen.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SharedEmulator);

TEST(ManagedSignInOnEmulator, UsersSignInWithTheirRole) {
    auto backend = emulatorBackend(startedEmulator());
    ASSERT_TRUE(backend);
    store::Firestore::installForTesting(backend);
    managedUsersSignInWithTheirRole();
    store::Firestore::resetForTesting();
}

TEST(ManagedSignInOnEmulator, UnreachableStoreRefusesManagedUsersOnly) {
    FirestoreEmulator server;
    ASSERT_TRUE(server.start().isEmpty());
    auto backend = emulatorBackend(server, 3000);
    ASSERT_TRUE(backend);
    store::Firestore::installForTesting(backend);
    createUser(QStringLiteral("Ada Admin"), QStringLiteral("ada@acme.example"),
               QStringLiteral("ada pw"), QStringLiteral("Administrator"));
    server.kill();

    EXPECT_EQ(signIn(QStringLiteral("ada@acme.example"), QStringLiteral("ada pw")).message,
              login::LoginController::storeUnreachableText());
    EXPECT_EQ(signIn(kSettingsUser, QStringLiteral("nope")).message,
              QStringLiteral("Invalid email or password"));
    const SignIn settingsUser = signIn(kSettingsUser, kSettingsPassword);
    EXPECT_TRUE(settingsUser.ok);
    EXPECT_TRUE(settingsUser.session.isAdmin);
    store::Firestore::resetForTesting();
}

}  // namespace
}  // namespace korvane::testing
