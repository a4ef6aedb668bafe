#include <sodium.h>

#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QToolButton>
#include <vector>

#include "user_admin_fixture.h"

using namespace korvane;
using namespace korvane::testing;
using screens::UserManagementController;
using Kind = ui::MessageBar::Kind;
using Op = FakeBackend::Op;

namespace {

// Checks a stored hash with libsodium itself rather than with the application's own code.
// sodium_init() returns 1 when the library is already set up, so only a negative result is a
// failure.
bool libsodiumVerifies(const store::Value& stored, const QString& password) {
    if (sodium_init() < 0) return false;
    const QByteArray hash = stored.toString().toLatin1();
    const QByteArray utf8 = password.toUtf8();
    // The prefix is tested separately because the verify call also accepts hashes of the argon2i
    // variant.
    return hash.startsWith("$argon2id$v=19$m=") &&
           crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

TEST_F(UserScreenTest, EmptyFormShowsAllFourMessagesAndWritesNothing) {
    open();
    EXPECT_EQ(child<QLabel>(m_screen, "appBarTitle")->text(), QStringLiteral("User Management"));
    EXPECT_TRUE(child<QToolButton>(m_screen, "refreshButton"));
    EXPECT_FALSE(child<QToolButton>(m_screen, "addButton"));
    EXPECT_EQ(input("passwordField")->echoMode(), QLineEdit::Password);
    // No role is preselected, so the message asking for one can appear at all.
    EXPECT_EQ(roleChoice()->currentIndex(), -1);
    EXPECT_EQ(roleChoice()->count(), 2);
    EXPECT_EQ(roleChoice()->itemText(0), QStringLiteral("Administrator"));
    EXPECT_EQ(roleChoice()->itemText(1), QStringLiteral("Regular User"));

    pressCreateUser();
    EXPECT_EQ(message("fullNameField"), QStringLiteral("Please enter full name"));
    EXPECT_EQ(message("emailField"), QStringLiteral("Please enter email"));
    EXPECT_EQ(message("passwordField"), QStringLiteral("Please enter password"));
    EXPECT_EQ(message("roleDropdown"), QStringLiteral("Please select role"));

    // Blanks and an email without an at sign pass; the empty password does not.
    fillForm(QStringLiteral("  "), QStringLiteral("no-at-sign"), QString(), 1);
    pressCreateUser();
    EXPECT_TRUE(message("fullNameField").isEmpty());
    EXPECT_TRUE(message("emailField").isEmpty());
    EXPECT_EQ(message("passwordField"), QStringLiteral("Please enter password"));
    EXPECT_TRUE(message("roleDropdown").isEmpty());
    // A count taken straight after the press would be 0 even with a hash on its way to an add.
    // Letting the pool and the queue finish makes the zero mean something.
    QThreadPool::globalInstance()->waitForDone();
    drain();
    EXPECT_EQ(m_backend->callCount(Op::Add), 0);
}

// The list is one live query, started when the screen opens and afresh by
// Refresh; typing in the form or the search and a role choice read nothing,
// an add reads the users once for its e-mail check, and the added user shows
// without a read of the list.
TEST_F(UserScreenTest, ReadsOnlyWhenTheListIsStartedOrRefreshed) {
    open();
    drain();
    const auto listens = [&] { return m_backend->callCount(Op::Listen); };
    EXPECT_EQ(listens(), 1);
    QTest::keyClicks(input("fullNameField"), QStringLiteral("Ann"));
    QTest::keyClicks(input("emailField"), QStringLiteral("ann@x"));
    QTest::keyClicks(input("passwordField"), QStringLiteral("pw"));
    roleChoice()->setCurrentIndex(0);
    QTest::keyClicks(child<QLineEdit>(m_screen, "usersSearch"), QStringLiteral("an"));
    drain();
    EXPECT_EQ(listens(), 1);
    QTest::mouseClick(child<QToolButton>(m_screen, "refreshButton"), Qt::LeftButton);
    drain();
    EXPECT_EQ(listens(), 2);
    pressCreateUser();
    ASSERT_TRUE(waitForMessage(QStringLiteral("User added successfully")));
    // The search "an" hides the header row.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tableColumn(0) == QStringList{QStringLiteral("Ann")}; }));
    EXPECT_EQ(listens(), 2);
    // The e-mail check reads the users once, from the store.
    EXPECT_EQ(m_backend->callCount(Op::OrderedRead), 1);
}

// Against the embedded store: what is written, the emptied form, the new
// rows without a refresh and the search over the role codes.
TEST_F(UserScreenTest, AddStoresTheFourKeysWithAFreshlySaltedHash) {
    useEmbeddedStore();
    open();
    // One row is the header alone, as the new database holds no users.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 1; }));

    // The blanks at both ends are part of the password. Further down the hash must verify with
    // them and must not verify with the trimmed text.
    const QString password = QStringLiteral(" same pw ");
    fillForm(QStringLiteral("Ann Admin"), QStringLiteral("ann@plant.example"), password, 0);
    pressCreateUser();
    ASSERT_TRUE(waitForMessage(QStringLiteral("User added successfully")));
    EXPECT_EQ(m_bar->kind(), Kind::Info);
    for (const char* field : {"fullNameField", "emailField", "passwordField"})
        EXPECT_TRUE(input(field)->text().isEmpty()) << field;
    EXPECT_EQ(roleChoice()->currentIndex(), -1);
    EXPECT_TRUE(m_screen->controller()->role().isEmpty());
    // The header and Ann make 2, and refresh was not pressed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 2; }));

    fillForm(QStringLiteral("Bo Badminton"), QStringLiteral("bo@badminton.example"), password, 1);
    pressCreateUser();
    // Waits for the row and not for the message, since the bar may still show the same text from
    // Ann's add.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 3; }, 20000));
    EXPECT_EQ(tableColumn(2), (QStringList{QStringLiteral("Role"), QStringLiteral("admin"),
                                           QStringLiteral("user")}));

    // Reads the documents through the controller, because the table does not show everything that
    // was written.
    auto read = m_screen->controller()->read();
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.isFinished(); }));
    const auto documents = read.result();
    ASSERT_TRUE(documents);
    ASSERT_EQ(documents->size(), 2);
    const store::Fields& ann = documents->at(0).fields();
    const store::Fields& bo = documents->at(1).fields();
    // Comparing the whole key list also proves that nothing else was stored with the user.
    EXPECT_EQ(ann.keys(), (QStringList{QStringLiteral("email"), QStringLiteral("fullName"),
                                       QStringLiteral("password"), QStringLiteral("role")}));
    EXPECT_EQ(ann.value(QStringLiteral("fullName")), store::Value(QStringLiteral("Ann Admin")));
    EXPECT_EQ(ann.value(QStringLiteral("role")), store::Value(QStringLiteral("admin")));
    EXPECT_EQ(bo.value(QStringLiteral("role")), store::Value(QStringLiteral("user")));
    EXPECT_TRUE(libsodiumVerifies(ann.value(QStringLiteral("password")), password));
    EXPECT_TRUE(libsodiumVerifies(bo.value(QStringLiteral("password")), password));
    EXPECT_FALSE(libsodiumVerifies(ann.value(QStringLiteral("password")), password.trimmed()));
    // Both users have the same password, so different hashes mean that each got its own salt.
    EXPECT_NE(ann.value(QStringLiteral("password")), bo.value(QStringLiteral("password")));

    // "admin" is Ann's role code and part of Bo's email; the header hides.
    QTest::keyClicks(child<QLineEdit>(m_screen, "usersSearch"), QStringLiteral("ADMIN"));
    // Compared right after the last key without a wait, so the search has to be applied while the
    // keys are handled. The capitals show that case is ignored.
    EXPECT_EQ(tableColumn(0),
              (QStringList{QStringLiteral("Ann Admin"), QStringLiteral("Bo Badminton")}));
}

TEST_F(UserScreenTest, TwoUsersWithOneFullNameAreChangedAndDeletedTogether) {
    m_backend->put(kUsers,
                   user(QStringLiteral("Sam"), QStringLiteral("a@x"), QStringLiteral("user")));
    m_backend->put(kUsers,
                   user(QStringLiteral("Sam"), QStringLiteral("b@x"), QStringLiteral("admin")));
    m_backend->put(kUsers,
                   user(QStringLiteral("sam"), QStringLiteral("c@x"), QStringLiteral("user")));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 4; }));

    // Edit is the fifth cell of the second data row.
    clickCell(2, 4);
    QPointer<ui::ModalDialog> dialog = passwordDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit User"));
    EXPECT_EQ(child<QLabel>(dialog, "userLine")->text(), QStringLiteral("User: Sam"));
    auto* newPassword = child<QLineEdit>(dialog, "newPasswordInput");
    EXPECT_TRUE(newPassword->text().isEmpty());
    EXPECT_EQ(newPassword->echoMode(), QLineEdit::Password);
    QTest::keyClicks(newPassword, QStringLiteral("n3w"));
    QTest::mouseClick(child<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 20000));
    EXPECT_EQ(m_bar->text(), QStringLiteral("User password updated successfully"));

    QStringList samHashes;
    for (const auto& d : m_backend->documents(kUsers)) {
        const auto hash = d.fields.value(QStringLiteral("password"));
        if (d.fields.value(QStringLiteral("fullName")) == store::Value(QStringLiteral("Sam"))) {
            EXPECT_TRUE(libsodiumVerifies(hash, QStringLiteral("n3w")));
            samHashes << hash.toString();
        } else {
            EXPECT_FALSE(libsodiumVerifies(hash, QStringLiteral("n3w")));  // case counts
        }
    }
    ASSERT_EQ(samHashes.size(), 2);
    EXPECT_NE(samHashes[0], samHashes[1]);  // a salt of its own per document

    clickCell(1, 3);  // delete
    ASSERT_TRUE(waitForMessage(QStringLiteral("User deleted successfully")));
    EXPECT_EQ(m_bar->kind(), Kind::Info);
    ASSERT_EQ(m_backend->documents(kUsers).size(), 1);
    // Both go from the table as soon as the store has it, without a read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 2; }));
    EXPECT_EQ(tableColumn(0), (QStringList{QStringLiteral("Full Name"), QStringLiteral("sam")}));
    EXPECT_EQ(m_backend->callCount(Op::OrderedRead), 0);
}

// Busy until the first set; "Error loading users" while the store cannot be
// reached before any rows, and the rows once it can, without a click. Once
// rows have shown, a broken link keeps them under the "Not connected" line.
TEST_F(UserScreenTest, BusyUntilTheFirstReadThenErrorLoadingUsersAfterAFailedOne) {
    m_backend->put(kUsers,
                   user(QStringLiteral("Sam"), QStringLiteral("a@x"), QStringLiteral("user")));
    m_backend->holdListens(true);
    m_backend->setListenStatus(
        {store::ListenStatus::State::Retrying,
         store::StoreError{store::StatusCode::Unavailable, QStringLiteral("down")}});
    open(false);
    auto* busy = child<QProgressBar>(m_screen, "usersBusy");
    ASSERT_TRUE(busy);
    EXPECT_TRUE(busy->isVisible());
    m_backend->releaseListens();
    m_backend->holdListens(false);
    auto* failed = child<QLabel>(m_screen, "usersFailed");
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed->isVisible(); }));
    EXPECT_EQ(failed->text(), QStringLiteral("Error loading users"));

    m_backend->setListenStatus({store::ListenStatus::State::Connected, std::nullopt});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->isVisible(); }));
    EXPECT_EQ(m_table->rowModel()->rowCount(), 2);

    auto* line = child<QLabel>(m_screen, "usersConnection");
    m_backend->setListenStatus(
        {store::ListenStatus::State::Retrying,
         store::StoreError{store::StatusCode::Unavailable, QStringLiteral("down")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->isVisible(); }));
    EXPECT_TRUE(m_table->isVisible());
    EXPECT_FALSE(failed->isVisible());
    EXPECT_EQ(m_table->rowModel()->rowCount(), 2);
    m_backend->setListenStatus({store::ListenStatus::State::Connected, std::nullopt});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !line->isVisible(); }));
}

// Every failed write or look-up is shown on red with the store's error; the
// form keeps its entries and the password dialog stays open.
struct FailedWrite {
    // Becomes the suffix of the test's name, where GoogleTest allows no blanks or punctuation.
    const char* name;
    // The one kind of store call that is refused. The others keep working.
    Op failing;
    enum Action { Add, Password, Delete } action;
    // What the bar shows ahead of the store's own error, including the closing colon and blank.
    const char* leadIn;
};

class FailedWriteTest : public UserScreenTest, public ::testing::WithParamInterface<FailedWrite> {};

TEST_P(FailedWriteTest, IsReportedInRed) {
    const FailedWrite& c = GetParam();
    m_backend->put(kUsers,
                   user(QStringLiteral("Sam"), QStringLiteral("a@x"), QStringLiteral("user")));
    m_backend->setFailure(
        c.failing, store::StoreError{store::StatusCode::PermissionDenied, QStringLiteral("no")});
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 2; }));
    QPointer<ui::ModalDialog> dialog;
    if (c.action == FailedWrite::Add) {
        fillForm(QStringLiteral("Ann"), QStringLiteral("ann@x"), QStringLiteral("pw"), 0);
        pressCreateUser();
    } else if (c.action == FailedWrite::Password) {
        clickCell(1, 4);
        dialog = passwordDialog();
        ASSERT_TRUE(dialog);
        QTest::keyClicks(child<QLineEdit>(dialog, "newPasswordInput"), QStringLiteral("pw"));
        QTest::mouseClick(child<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
    } else {
        clickCell(1, 3);
    }
    const QString leadIn = QString::fromLatin1(c.leadIn);
    ASSERT_TRUE(waitForMessage(leadIn));
    EXPECT_EQ(m_bar->text(),
              leadIn + QStringLiteral("The document store denied access (PERMISSION_DENIED)"));
    EXPECT_EQ(m_bar->kind(), Kind::Failure);
    if (c.action == FailedWrite::Add) {
        EXPECT_EQ(input("fullNameField")->text(), QStringLiteral("Ann"));
        EXPECT_EQ(roleChoice()->currentText(), QStringLiteral("Administrator"));
    } else if (c.action == FailedWrite::Password) {
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
    }
}

// Changing a password and deleting both look the user up by name before writing, so each is failed
// once at the look-up and once at the write. Adding has a single store call to fail.
INSTANTIATE_TEST_SUITE_P(
    Table, FailedWriteTest,
    ::testing::Values(FailedWrite{"Add", Op::Add, FailedWrite::Add, "Error adding user: "},
                      FailedWrite{"PasswordLookUp", Op::EqualityRead, FailedWrite::Password,
                                  "Failed to update User password: "},
                      FailedWrite{"PasswordWrite", Op::Update, FailedWrite::Password,
                                  "Failed to update User password: "},
                      FailedWrite{"DeleteLookUp", Op::EqualityRead, FailedWrite::Delete,
                                  "Failed to delete User: "},
                      FailedWrite{"DeleteWrite", Op::Remove, FailedWrite::Delete,
                                  "Failed to delete User: "}),
    [](const auto& info) { return std::string(info.param.name); });

// The edit dialog changes the role too, writing only `role`; the last stored
// administrator stays one, with a message saying why, and an empty password
// changes nothing.
TEST_F(UserScreenTest, TheEditDialogChangesTheRoleButKeepsOneAdministrator) {
    m_backend->put(
        kUsers, user(QStringLiteral("Ann Admin"), QStringLiteral("a@x"), QStringLiteral("admin")));
    m_backend->put(kUsers,
                   user(QStringLiteral("Bo User"), QStringLiteral("b@x"), QStringLiteral("user")));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 3; }));
    const auto stored = [&] {
        QMap<QString, store::Fields> byName;
        for (const auto& d : m_backend->documents(kUsers))
            byName.insert(d.fields.value(QStringLiteral("fullName")).toString(), d.fields);
        return byName;
    };
    const auto before = stored();
    const auto edit = [&](int row, const QString& role, const QString& password) {
        clickCell(row, 4);
        QPointer<ui::ModalDialog> dialog = passwordDialog();
        EXPECT_TRUE(dialog);
        if (!dialog) return dialog;
        child<QComboBox>(dialog, "roleInput")->setCurrentText(role);
        child<QLineEdit>(dialog, "newPasswordInput")->setText(password);
        QTest::mouseClick(child<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
        return dialog;
    };
    const int updatesBefore = m_backend->callCount(Op::Update);

    // Ann is the only stored administrator.
    QPointer<ui::ModalDialog> dialog = edit(1, QStringLiteral("Regular User"), QString());
    ASSERT_TRUE(waitForMessage(QStringLiteral("Ann Admin is the last administrator")));
    EXPECT_EQ(m_bar->text(),
              UserManagementController::lastAdministratorText(QStringLiteral("Ann Admin")));
    EXPECT_EQ(m_bar->kind(), Kind::Failure);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(child<QComboBox>(dialog, "roleInput")->currentText(), QStringLiteral("Regular User"));
    // Neither role nor password changed: nothing to write.
    child<QComboBox>(dialog, "roleInput")->setCurrentText(QStringLiteral("Administrator"));
    QTest::mouseClick(child<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>(dialog, "newPasswordInputMessage")->text(),
              QStringLiteral("Please enter password"));
    QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    EXPECT_EQ(m_backend->callCount(Op::Update), updatesBefore);
    EXPECT_EQ(stored(), before);

    m_bar->hide();
    dialog = edit(2, QStringLiteral("Administrator"), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 20000));
    EXPECT_EQ(m_bar->text(), QStringLiteral("User role updated successfully"));
    auto bo = before.value(QStringLiteral("Bo User"));
    bo.insert(QStringLiteral("role"), QStringLiteral("admin"));
    EXPECT_EQ(stored().value(QStringLiteral("Bo User")), bo);

    // Now Ann may become a user, with a new password in the same save.
    dialog = edit(1, QStringLiteral("Regular User"), QStringLiteral("n3w"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 20000));
    EXPECT_EQ(m_bar->text(), QStringLiteral("User role and password updated successfully"));
    const auto ann = stored().value(QStringLiteral("Ann Admin"));
    EXPECT_EQ(ann.value(QStringLiteral("role")), store::Value(QStringLiteral("user")));
    EXPECT_TRUE(libsodiumVerifies(ann.value(QStringLiteral("password")), QStringLiteral("n3w")));
    EXPECT_EQ(ann.value(QStringLiteral("email")), store::Value(QStringLiteral("a@x")));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return tableColumn(2) ==
               QStringList{QStringLiteral("Role"), QStringLiteral("user"), QStringLiteral("admin")};
    }));
}

// Create User is busy while its user is under way: pressing again sends
// nothing. After a lost answer, the form pressed again with a fix goes under
// the same id: one user, holding what was sent last.
TEST_F(UserScreenTest, CreateUserAgainAfterALostAnswerStoresOneUser) {
    open();
    auto* controller = m_screen->controller();
    fillForm(QStringLiteral("Ann"), QStringLiteral("ann@x"), QStringLiteral("pw"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isReading(); }));
    m_backend->setHeld(true);
    pressCreateUser();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (m_backend->callCount(Op::Add) == 0) m_backend->releaseAll();  // the e-mail check
            return m_backend->callCount(Op::Add) == 1;
        },
        20000));
    ASSERT_EQ(m_backend->pendingCount(), 1);
    EXPECT_FALSE(child<QPushButton>(m_screen, "createUserButton")->isEnabled());
    pressCreateUser();  // busy
    QThreadPool::globalInstance()->waitForDone();
    drain();
    EXPECT_EQ(m_backend->callCount(Op::Add), 1);
    const store::StoreError lost{store::StatusCode::PermissionDenied, QStringLiteral("lost")};
    m_backend->releaseAtFailing(0, lost);
    m_backend->setHeld(false);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Error adding user: ")));
    EXPECT_EQ(input("fullNameField")->text(), QStringLiteral("Ann"));

    input("emailField")->setText(QStringLiteral("ann2@x"));
    pressCreateUser();
    ASSERT_TRUE(waitForMessage(QStringLiteral("User added successfully")));
    const auto users = m_backend->documents(kUsers);
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.first().fields.value(QStringLiteral("email")),
              store::Value(QStringLiteral("ann2@x")));
    EXPECT_TRUE(input("fullNameField")->text().isEmpty());
}

// Sign-in matches e-mails lower-cased: one that another user has, in any
// letter case, is refused under the field and nothing is written.
TEST_F(UserScreenTest, CreateUserRefusesAnEmailAnotherUserHas) {
    m_backend->put(
        kUsers, user(QStringLiteral("Sam"), QStringLiteral("Ann@Plant.x"), QStringLiteral("user")));
    open();
    fillForm(QStringLiteral("Ann"), QStringLiteral("ann@plant.X"), QStringLiteral("pw"), 0);
    pressCreateUser();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return message("emailField") == QStringLiteral("A user with this e-mail already exists");
    }));
    QThreadPool::globalInstance()->waitForDone();
    drain();
    EXPECT_EQ(m_backend->callCount(Op::Add), 0);
    EXPECT_EQ(input("fullNameField")->text(), QStringLiteral("Ann"));

    input("emailField")->setText(QStringLiteral("ann@other.x"));
    pressCreateUser();
    ASSERT_TRUE(waitForMessage(QStringLiteral("User added successfully")));
    EXPECT_EQ(m_backend->documents(kUsers).size(), 2);
}

// Users who already share an e-mail (in any letter case) are marked above
// the list: neither can sign in.
TEST_F(UserScreenTest, TheListMarksUsersWhoShareAnEmail) {
    m_backend->put(kUsers,
                   user(QStringLiteral("Sam"), QStringLiteral("Ann@x"), QStringLiteral("user")));
    m_backend->put(kUsers,
                   user(QStringLiteral("Ann"), QStringLiteral("ann@X"), QStringLiteral("admin")));
    m_backend->put(kUsers,
                   user(QStringLiteral("Bo"), QStringLiteral("bo@x"), QStringLiteral("user")));
    open();
    auto* shared = child<QLabel>(m_screen, "sharedEmails");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared->isVisible(); }));
    EXPECT_EQ(shared->text(), QStringLiteral("Two users share this e-mail (Ann@x); neither can "
                                             "sign in until one is changed or deleted"));
}

// A screen left while a hash is being made writes nothing afterwards: not
// the new user, not the changed passwords.
TEST_F(UserScreenTest, LeavingMidHashWritesNothing) {
    m_backend->put(kUsers,
                   user(QStringLiteral("Sam"), QStringLiteral("a@x"), QStringLiteral("user")));
    const auto leave = [&] {
        m_window.reset();
        QThreadPool::globalInstance()->waitForDone();
        drain();
    };

    open();
    fillForm(QStringLiteral("Ann"), QStringLiteral("ann@x"), QStringLiteral("pw"), 0);
    pressCreateUser();
    leave();
    EXPECT_EQ(m_backend->callCount(Op::Add), 0);

    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 2; }));
    clickCell(1, 4);
    QPointer<ui::ModalDialog> dialog = passwordDialog();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(child<QLineEdit>(dialog, "newPasswordInput"), QStringLiteral("pw"));
    QTest::mouseClick(child<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
    drain();  // the look-up delivers; the hash is under way
    ASSERT_EQ(m_backend->callCount(Op::EqualityRead), 1);
    leave();
    EXPECT_EQ(m_backend->callCount(Op::Update), 0);
    EXPECT_EQ(m_backend->documents(kUsers).size(), 1);
}

}  // namespace
