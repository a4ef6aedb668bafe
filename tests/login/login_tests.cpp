#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

#include "screens/login/login_controller.h"
#include "screens/login/login_screen.h"
#include "security/password_hash.h"
#include "support/qt_printers.h"
#include "support/quiet_wait.h"
#include "ui/keyboard_rules.h"

using korvane::core::AppSettings;
using korvane::login::LoginController;
using korvane::login::LoginScreen;

namespace {

// Holds an inner space and a capital, which the cases below alter one at a time to show that both
// count.
const QString kPassword = QStringLiteral("S3cret pw");

// Hashing is slow on purpose; one hash serves every test.
AppSettings::Login loginSettings() {
    // Computed on the first call and kept for the process. If hashing fails the hash is empty, and
    // the cases that expect a login then fail.
    static const QString hash = korvane::security::hashPassword(kPassword).value_or(QString());
    return {QStringLiteral("acme"), QStringLiteral("jo@acme.example"), hash};
}

// The password check runs on a worker; its outcome follows on this thread.
void finished(QFuture<void> check) {
    // Waiting this way keeps events flowing, so results queued to this thread can be delivered; a
    // plain blocking wait would hold them back. A timeout is recorded as a failure but does not
    // stop the calling test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return check.isFinished(); }, 20000));
}

// One user action. For Organisation, first is the typed name and second stays empty; for LogIn
// they are the e-mail and the password.
struct Step {
    enum Kind { Organisation, LogIn } kind;
    QString first;
    QString second;
};

// The expectations describe the state after the last step only; an intermediate message is not
// checked. An empty message means that none may be left showing.
struct LoginCase {
    const char* name;
    std::vector<Step> steps;
    bool secondStage;
    QString message;
    bool loggedIn;
};

// Compared in full against the controller's message and the screen's label, so a change of wording
// must be made here too.
const QString kBadOrganisation = QStringLiteral("Invalid organisation name");
const QString kBadCredentials = QStringLiteral("Invalid email or password");

Step org(const char* text) { return {Step::Organisation, QString::fromUtf8(text), {}}; }
Step logIn(const char* email, const char* password) {
    return {Step::LogIn, QString::fromUtf8(email), QString::fromUtf8(password)};
}

// Holds no state: each case builds its own controller, so no case depends on another.
class LoginFlow : public ::testing::TestWithParam<LoginCase> {};

// Replays the steps in order, waiting for each password check to end before the next step starts.
// Overlapping checks are therefore not covered here but in the keyboard test of the screen.
TEST_P(LoginFlow, EndsInExpectedStageAndMessage) {
    const LoginCase& c = GetParam();
    LoginController controller(loginSettings());
    // Must be attached before the first step, since a spy records only signals emitted after its
    // creation.
    QSignalSpy loggedIn(&controller, &LoginController::loggedIn);
    for (const Step& step : c.steps) {
        if (step.kind == Step::Organisation)
            controller.checkOrganisation(step.first);
        else
            finished(controller.logIn(step.first, step.second));
    }
    EXPECT_EQ(controller.organisationVerified(), c.secondStage);
    EXPECT_EQ(controller.message(), c.message);
    // An exact count, so a login that is announced twice fails as well.
    EXPECT_EQ(loggedIn.count(), c.loggedIn ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoginFlow,
    ::testing::Values(
        LoginCase{"OrganisationMatches", {org("acme")}, true, {}, false},
        LoginCase{"OrganisationCapitalsAndSpaces", {org("  ACME \t")}, true, {}, false},
        LoginCase{"OrganisationWrong", {org("acme corp")}, false, kBadOrganisation, false},
        LoginCase{"OrganisationEmpty", {org("")}, false, kBadOrganisation, false},
        LoginCase{"CredentialsMatchWithSpacesAndCapitalEmail",
                  {org("acme"), logIn(" Jo@ACME.example ", "  S3cret pw  ")},
                  true,
                  {},
                  true},
        LoginCase{"PasswordCaseKept",
                  {org("acme"), logIn("jo@acme.example", "s3cret pw")},
                  true,
                  kBadCredentials,
                  false},
        LoginCase{"InnerSpacesOfPasswordKept",
                  {org("acme"), logIn("jo@acme.example", "S3cret  pw")},
                  true,
                  kBadCredentials,
                  false},
        // No store here: only the installation's user can be checked.
        LoginCase{"WrongEmail",
                  {org("acme"), logIn("al@acme.example", "S3cret pw")},
                  true,
                  LoginController::storeUnreachableText(),
                  false},
        LoginCase{"FailedCheckAfterSuccessGoesBack",
                  {org("acme"), org("other")},
                  false,
                  kBadOrganisation,
                  false},
        LoginCase{"OrganisationCheckClearsLoginMessage",
                  {org("acme"), logIn("jo@acme.example", "nope"), org("acme")},
                  true,
                  {},
                  false},
        LoginCase{
            "CorrectedPasswordLogsIn",
            {org("acme"), logIn("jo@acme.example", "nope"), logIn("jo@acme.example", "S3cret pw")},
            true,
            {},  // the second check cleared the first one's message
            true},
        LoginCase{"NoLoginBeforeOrganisation",
                  {logIn("jo@acme.example", "S3cret pw")},
                  false,
                  {},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// Missing or foreign login settings leave every check failing with its normal message.
TEST(LoginSettings, MissingOrForeignSettingsNeverLetIn) {
    struct Row {
        const char* name;
        AppSettings::Login settings;
        QString organisationInput;
    };
    const QString goodHash = loginSettings().passwordHash;
    QString argon2i = goodHash;
    argon2i.replace(QStringLiteral("$argon2id$"), QStringLiteral("$argon2i$"));
    const std::vector<Row> rows{
        {"nothing configured", {}, QString()},
        {"no password hash",
         {QStringLiteral("acme"), QStringLiteral("jo@acme.example"), {}},
         QStringLiteral("acme")},
        {"not argon2id",
         {QStringLiteral("acme"), QStringLiteral("jo@acme.example"), argon2i},
         QStringLiteral("acme")},
        {"no user", {QStringLiteral("acme"), {}, goodHash}, QStringLiteral("acme")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoginController controller(row.settings);
        QSignalSpy loggedIn(&controller, &LoginController::loggedIn);
        controller.checkOrganisation(row.organisationInput);
        if (controller.organisationVerified()) {
            finished(controller.logIn(QString(), QString()));
            finished(controller.logIn(QStringLiteral("jo@acme.example"), kPassword));
            // Without an installation's user the e-mail is a managed one,
            // and there is no store here to look it up in.
            EXPECT_EQ(controller.message(), row.settings.user.isEmpty()
                                                ? LoginController::storeUnreachableText()
                                                : kBadCredentials);
        } else {
            EXPECT_EQ(controller.message(), kBadOrganisation);
        }
        EXPECT_EQ(loggedIn.count(), 0);
    }
}

// Gives each test a visible screen with complete login settings. Widgets are looked up by object
// name, so those names are part of what the tests rely on.
class LoginScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings settings;
        settings.login = loginSettings();
        AppSettings::setCurrent(settings);
        screen = std::make_unique<LoginScreen>();  // reads the settings when built
        screen->resize(900, 600);
        // Needed for the visibility checks: a child of a window that is not shown reports itself
        // as not visible, whatever its stage.
        screen->show();
    }
    // The current settings outlive the fixture, so they are cleared to keep this login out of
    // later tests.
    void TearDown() override { AppSettings::setCurrent({}); }

    // Matches by object name and type, subclasses included, so QWidget fits any widget. A missing
    // widget is recorded as a failure with its name, but null is still returned and callers use
    // the result unchecked.
    template <typename T>
    T* find(const char* name) {
        auto* w = screen->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    bool secondStageShown() { return find<QWidget>("credentials")->isVisible(); }

    std::unique_ptr<LoginScreen> screen;
};

// Walks forward, back and forward again: a match opens the second stage, a mismatch closes it, and
// a new match must bring back the e-mail and password typed before.
TEST_F(LoginScreenTest, StagesKeepInputsAndShowMessageLast) {
    auto* organisation = find<QLineEdit>("organisationInput");
    auto* email = find<QLineEdit>("emailInput");
    auto* password = find<QLineEdit>("passwordInput");
    auto* check = find<QPushButton>("checkOrganisationButton");
    auto* message = find<QLabel>("loginMessage");

    EXPECT_FALSE(secondStageShown());
    EXPECT_FALSE(find<QWidget>("profilePicture")->isVisible());
    EXPECT_TRUE(message->text().isEmpty());
    // Checked before anything is typed, so the password is masked from the first character.
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    QTest::keyClicks(organisation, QStringLiteral("Acme"));
    QTest::mouseClick(check, Qt::LeftButton);
    ASSERT_TRUE(secondStageShown());
    EXPECT_TRUE(find<QWidget>("profilePicture")->isVisible());
    QTest::keyClicks(email, QStringLiteral("jo@acme.example"));
    QTest::keyClicks(password, QStringLiteral("wrong"));

    // keyClicks adds to the existing text, so without clearing the field would read "Acmeother".
    organisation->clear();
    QTest::keyClicks(organisation, QStringLiteral("other"));
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_FALSE(secondStageShown());
    EXPECT_EQ(message->text(), kBadOrganisation);
    // The message sits right under the button in the first stage.
    EXPECT_GT(message->mapTo(screen.get(), QPoint()).y(), check->mapTo(screen.get(), QPoint()).y());

    organisation->setText(QStringLiteral("acme"));
    QTest::mouseClick(check, Qt::LeftButton);
    ASSERT_TRUE(secondStageShown());
    // Leaving the second stage hides the inputs but must not empty them, not even a password that
    // was never submitted.
    EXPECT_EQ(email->text(), QStringLiteral("jo@acme.example"));
    EXPECT_EQ(password->text(), QStringLiteral("wrong"));
    EXPECT_TRUE(message->text().isEmpty());
}

// The cover picture is decoded after the first frame: that frame shows the
// page without it, and the picture is painted by itself once it is ready.
TEST_F(LoginScreenTest, CoverPictureFollowsTheFirstFrame) {
    // Counts paint events and returns false so that they still reach the widget; returning true
    // would swallow them and nothing would be drawn.
    struct PaintCount : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;
    auto* cover = find<QWidget>("loginCover");
    cover->installEventFilter(&paints);
    // The first paint arrives once events are processed, which is why the filter is installed
    // before this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 10000));
    const QImage first = cover->grab().toImage();
    // Read after the grab, because grabbing renders the widget and so sends a paint event through
    // the filter too. Taken earlier, the count would let the next wait end at once, without the
    // repaint it is meant to see.
    const int painted = paints.count;
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > painted; }, 10000));
    const QImage shown = cover->grab().toImage();
    EXPECT_NE(shown, first);
    // The picture's top is a dark blue, unlike the page behind it.
    const QColor corner = shown.pixelColor(2, 2);
    // A margin rather than an exact colour, so scaling or decoding differences do not matter: with
    // red at 20, blue must be at least 61.
    EXPECT_GT(corner.blue(), corner.red() + 40) << corner.name().toStdString();
}

// An installation without a login says, in the first stage, how to set one up.
TEST(LoginSetUp, WithoutLoginSettingsTheFirstStageSaysHowToSetOneUp) {
    const QString path = QStringLiteral("/srv/korvane/korvane.ini");
    // The hint is expected when any needed part of the login is missing, not just when all of it
    // is.
    struct Row {
        const char* name;
        AppSettings::Login login;
        bool hint;
    };
    const std::vector<Row> rows{
        {"nothing", {}, true},
        {"no password hash", {QStringLiteral("acme"), QStringLiteral("jo@acme.example"), {}}, true},
        {"complete", loginSettings(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AppSettings settings;
        settings.login = row.login;
        settings.filePath = path;
        // Has to precede the construction of the screen below, which takes its login and file path
        // from the current settings.
        AppSettings::setCurrent(settings);
        LoginScreen screen;
        screen.resize(900, 600);
        screen.show();
        auto* hint = screen.findChild<QLabel*>(QStringLiteral("loginSetUpHint"));
        ASSERT_NE(hint, nullptr);
        // The label exists in every case; only its visibility depends on the settings.
        EXPECT_EQ(hint->isVisible(), row.hint);
        if (row.hint) {
            // The command must name the settings file in use, with the path in quotes:
            // korvane-config --file "/srv/korvane/korvane.ini" login. Quotes keep a path with
            // spaces in one argument.
            for (const QString& part :
                 {QStringLiteral("korvane-config --file \"") + path + QStringLiteral("\" login"),
                  QStringLiteral("Settings file: ") + path, QStringLiteral("scripts/run")})
                EXPECT_TRUE(hint->text().contains(part)) << part.toStdString();
        }
    }
    AppSettings::setCurrent({});
}

// The whole login by keyboard: Enter checks the organisation and moves on to
// the e-mail, Enter in the password logs in. A check that starts clears the
// last message.
TEST_F(LoginScreenTest, EnterChecksTheOrganisationThenLogsIn) {
    QSignalSpy loggedIn(screen.get(), &LoginScreen::loggedIn);
    // Keyboard focus is held only in the active window; without activation and the wait for it,
    // the hasFocus checks below could fail for reasons unrelated to the login.
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    auto* organisation = find<QLineEdit>("organisationInput");
    auto* email = find<QLineEdit>("emailInput");
    auto* password = find<QLineEdit>("passwordInput");
    auto* message = find<QLabel>("loginMessage");

    organisation->setFocus();
    QTest::keyClicks(organisation, QStringLiteral("nope"));
    QTest::keyClick(organisation, Qt::Key_Return);
    EXPECT_FALSE(secondStageShown());
    EXPECT_EQ(message->text(), kBadOrganisation);
    // After a failed check the focus stays, so the name can be corrected at once.
    EXPECT_TRUE(organisation->hasFocus());

    organisation->setText(QStringLiteral("acme"));
    // Key_Enter is the keypad key and Key_Return the main one; the test uses both on this field
    // since Qt treats them as different keys.
    QTest::keyClick(organisation, Qt::Key_Enter);
    ASSERT_TRUE(secondStageShown());
    EXPECT_TRUE(message->text().isEmpty());
    // Waited for rather than checked at once, so the focus may move after the key press has been
    // handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return email->hasFocus(); }));
    QTest::keyClicks(email, QStringLiteral("jo@acme.example"));
    QTest::keyClick(email, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return password->hasFocus(); }));

    QTest::keyClicks(password, QStringLiteral("wrong"));
    QTest::keyClick(password, Qt::Key_Return);
    // The check of the wrong password ends on a later turn of the event loop, so the message is
    // polled; only then does a signal count of zero mean anything.
    EXPECT_TRUE(QTest::qWaitFor([&] { return message->text() == kBadCredentials; }, 20000));
    EXPECT_EQ(loggedIn.count(), 0);

    password->setText(kPassword);
    QElapsedTimer checking;
    // Started before the key press so that the measured time covers the whole password check,
    // which sets the length of the wait below.
    checking.start();
    QTest::keyClick(password, Qt::Key_Return);
    // No events are processed between the key press and this line, so the message must be cleared
    // by the key handler itself and not when the check ends.
    EXPECT_TRUE(message->text().isEmpty()) << "the old message stays no longer";
    // A second press while the password is checked is ignored.
    QTest::keyClick(password, Qt::Key_Return);
    // The button is tried as well as the key, since both can start a login and neither may start a
    // second one while the first is running.
    QTest::mouseClick(find<QPushButton>("logInButton"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return loggedIn.count() == 1; }, 20000));
    // A second check would take as long as the first: wait well beyond that.
    const int bound = std::max(korvane::testing::kNothingHappensMs, 2 * int(checking.elapsed()));
    // The bound follows the machine's speed: if the login took 900 ms, the wait is at least 1800
    // ms, and never less than the shared minimum. A fixed short wait could end before a wrongly
    // started second check had reported.
    EXPECT_FALSE(korvane::testing::happensWithin([&] { return loggedIn.count() > 1; }, bound));
    // The login page keeps its state under the main window.
    EXPECT_TRUE(secondStageShown());
    // A successful login leaves the stage and the typed password as they were; the screen does not
    // reset itself.
    EXPECT_EQ(password->text(), kPassword);
}

// Enter on the focused "Log In" button presses it, as Space does.
TEST_F(LoginScreenTest, EnterOnTheFocusedLogInButtonLogsIn) {
    korvane::ui::installKeyboardRules();
    QSignalSpy loggedIn(screen.get(), &LoginScreen::loggedIn);
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    find<QLineEdit>("organisationInput")->setText(QStringLiteral("acme"));
    QTest::mouseClick(find<QPushButton>("checkOrganisationButton"), Qt::LeftButton);
    ASSERT_TRUE(secondStageShown());
    find<QLineEdit>("emailInput")->setText(QStringLiteral("jo@acme.example"));
    find<QLineEdit>("passwordInput")->setText(kPassword);
    auto* logIn = find<QPushButton>("logInButton");
    logIn->setFocus();
    ASSERT_TRUE(logIn->hasFocus());
    QTest::keyClick(logIn, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return loggedIn.count() == 1; }, 20000));
}

}  // namespace
