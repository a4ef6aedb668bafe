#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/my_app.h"
#include "core/app_settings.h"
#include "core/document_id.h"
#include "platform/termination_request.h"
#include "screens/login/login_screen.h"
#include "screens/main/content_area.h"
#include "screens/main/main_screen.h"
#include "screens/main/side_bar.h"
#include "security/password_hash.h"
#include "store/outbox.h"
#include "store/store_instance.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "ui/icons.h"
#include "ui/theme.h"

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

using korvane::core::AppSettings;

namespace {

class MyAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings settings;
        settings.login = {
            QStringLiteral("demo"), QStringLiteral("admin@demo.local"),
            korvane::security::hashPassword(QStringLiteral("pw")).value_or(QString())};
        AppSettings::setCurrent(settings);
    }
    // The settings belong to the process, so a login left here would reach whichever test runs
    // next.
    void TearDown() override { AppSettings::setCurrent({}); }
};

TEST_F(MyAppTest, OpensOnTheLoginWithTheDarkTheme) {
    korvane::app::MyApp app;
    app.show();
    EXPECT_EQ(app.windowTitle(), QStringLiteral("Korvane"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    ASSERT_EQ(app.currentWidget(), app.loginScreen());
    // The email and password fields stay hidden until an organisation has been checked.
    EXPECT_FALSE(app.findChild<QWidget*>(QStringLiteral("credentials"))->isVisible());
    // Samples the rendered page four pixels in from its top right corner, where only the
    // background is expected.
    EXPECT_EQ(app.loginScreen()->grab().toImage().pixelColor(app.loginScreen()->width() - 4, 4),
              korvane::ui::theme::kScaffold);

    // Ordinary text is white, in Poppins when the build bundled it, with the
    // bundled CJK font as the first fallback.
    QLabel text(QStringLiteral("text"));
    // The label has no parent and is made after MyApp, so its colour and font come from the
    // application-wide theme.
    EXPECT_EQ(text.palette().color(QPalette::WindowText), korvane::ui::theme::kBody);
    const QString poppins = korvane::ui::loadBundledFonts();
    if (!poppins.isEmpty()) {
        EXPECT_EQ(text.font().family(), poppins);
        // Each weight the screens set has a face of its own, not one made
        // up from the regular face.
        QList<int> faces;
        // Collects the weights the font database really has for the family. A weight missing from
        // this list would be synthesised when drawn.
        for (const QString& style : QFontDatabase::styles(poppins))
            faces << QFontDatabase::weight(poppins, style);
        for (const auto role :
             {korvane::ui::theme::TextRole::BodyMedium, korvane::ui::theme::TextRole::LabelMedium})
            EXPECT_TRUE(faces.contains(korvane::ui::theme::font(role).weight())) << int(role);
        EXPECT_TRUE(faces.contains(QFont::Bold)) << "bold labels";
    }
    const QString cjk = korvane::ui::cjkFallbackFamily();
    ASSERT_FALSE(cjk.isEmpty()) << "the build bundles a CJK font";
    // Index 0 is the preferred family, so index 1 is the first fallback. On a shorter list
    // value(1) gives an empty string, which fails the comparison instead of reading out of range.
    EXPECT_EQ(text.font().families().value(1), cjk);
    EXPECT_TRUE(QFontDatabase::writingSystems(cjk).contains(QFontDatabase::Japanese));
    EXPECT_EQ(korvane::ui::theme::textColor(korvane::ui::theme::TextRole::DisplayLarge),
              korvane::ui::theme::kDarkGrey);
}

TEST_F(MyAppTest, LoginPushesTheMainScreenOverTheLoginPage) {
    korvane::app::MyApp app;
    app.show();
    auto* login = app.loginScreen();
    // Typed as "Demo" while the settings hold "demo": the organisation is matched without regard
    // to case.
    QTest::keyClicks(login->findChild<QLineEdit*>(QStringLiteral("organisationInput")),
                     QStringLiteral("Demo"));
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("checkOrganisationButton")),
                      Qt::LeftButton);
    QTest::keyClicks(login->findChild<QLineEdit*>(QStringLiteral("emailInput")),
                     QStringLiteral("admin@demo.local"));
    auto* password = login->findChild<QLineEdit*>(QStringLiteral("passwordInput"));
    QTest::keyClicks(password, QStringLiteral("pw"));
    EXPECT_EQ(password->displayText(), QString(2, QChar(0x2022))) << "masked with bullets";
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("logInButton")),
                      Qt::LeftButton);

    // The password is checked on a worker; the main window follows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.count() == 2; }, 20000));
    // The cast gives null if the page on top is of another type, which the next check catches.
    auto* main = qobject_cast<korvane::mainscreen::MainScreen*>(app.currentWidget());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(app.count(), 2);
    // The login page stays at index 0 beneath the main screen, ready for signing out.
    EXPECT_EQ(app.widget(0), login);
}

// "Sign out" drops the main screen with everything it showed and brings back
// an empty login; the next person signs in with a role of their own.
TEST_F(MyAppTest, SignOutThenSomeoneElseSignsIn) {
    // Put in place before MyApp is built, so that the window finds this store from the start. It
    // holds only Uli; the admin who signs in first comes from the settings.
    auto store = korvane::testing::FakeBackend::make();
    store->put(QStringLiteral("usermanagement"),
               {{QStringLiteral("fullName"), QStringLiteral("Uli User")},
                {QStringLiteral("email"), QStringLiteral("uli@demo.local")},
                {QStringLiteral("password"),
                 korvane::security::hashPassword(QStringLiteral("uli pw")).value_or(QString())},
                {QStringLiteral("role"), QStringLiteral("user")}});
    korvane::store::Firestore::installForTesting(store);
    {
        korvane::app::MyApp app;
        app.show();
        auto* login = app.loginScreen();
        // Looks the field up on each call, so the same helper serves both logins and the check
        // that the fields were emptied.
        const auto input = [&](const char* name) {
            return login->findChild<QLineEdit*>(QString::fromLatin1(name));
        };
        // Keys are added to whatever a field already holds, so a second call works only if signing
        // out emptied the form: a leftover "demo" would become "demodemo". Returns null if the
        // main screen was not reached.
        const auto signIn = [&](const QString& email, const QString& password) {
            QTest::keyClicks(input("organisationInput"), QStringLiteral("demo"));
            QTest::mouseClick(
                login->findChild<QPushButton*>(QStringLiteral("checkOrganisationButton")),
                Qt::LeftButton);
            QTest::keyClicks(input("emailInput"), email);
            QTest::keyClicks(input("passwordInput"), password);
            QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("logInButton")),
                              Qt::LeftButton);
            EXPECT_TRUE(QTest::qWaitFor([&] { return app.count() == 2; }, 20000));
            return qobject_cast<korvane::mainscreen::MainScreen*>(app.currentWidget());
        };
        // Gives null when the side bar has no such entry, which is how the missing entries of the
        // second user are detected.
        const auto entry = [](QWidget* main, int index) {
            return main->findChild<QAbstractButton*>(QStringLiteral("sideBarEntry%1").arg(index));
        };

        // A QPointer turns null when its widget is destroyed, so the test can watch the screen go;
        // a plain pointer would dangle.
        QPointer<korvane::mainscreen::MainScreen> first =
            signIn(QStringLiteral("admin@demo.local"), QStringLiteral("pw"));
        ASSERT_TRUE(first);
        ASSERT_NE(entry(first, 4), nullptr);
        QTest::mouseClick(entry(first, 4), Qt::LeftButton);
        // Tracked apart from the main screen, to show that the page opened inside it is destroyed
        // as well.
        QPointer<QWidget> users = first->contentArea()->currentScreen();
        ASSERT_EQ(users->objectName(), QStringLiteral("userManagementScreen"));

        QTest::mouseClick(first->findChild<QAbstractButton*>(QStringLiteral("signOutButton")),
                          Qt::LeftButton);
        EXPECT_EQ(app.currentWidget(), login);
        EXPECT_EQ(app.count(), 1);
        // The widgets need not be gone when the click returns; the wait runs the event loop, where
        // deferred deletions happen.
        EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull() && users.isNull(); }));
        EXPECT_FALSE(login->findChild<QWidget*>(QStringLiteral("credentials"))->isVisible());
        for (const char* name : {"organisationInput", "emailInput", "passwordInput"})
            EXPECT_TRUE(input(name)->text().isEmpty()) << name;
        EXPECT_TRUE(login->findChild<QLabel*>(QStringLiteral("loginMessage"))->text().isEmpty());

        auto* second = signIn(QStringLiteral("uli@demo.local"), QStringLiteral("uli pw"));
        ASSERT_NE(second, nullptr);
        // The admin left on user management, yet the new user starts on the dashboard: the open
        // page is not carried over.
        EXPECT_EQ(second->contentArea()->currentScreen()->objectName(),
                  QStringLiteral("dashboardScreen"));
        // Entry 4 was there for the admin, so its absence here follows from the "user" role.
        EXPECT_EQ(entry(second, 4), nullptr);
        EXPECT_EQ(entry(second, 5), nullptr);
        EXPECT_EQ(second->findChild<QWidget*>(QStringLiteral("signedInName"))->accessibleName(),
                  QStringLiteral("Signed in as Uli User"));
    }
    // Runs after the inner block has destroyed the window, so no screen is still using the store
    // when it is taken away.
    korvane::store::Firestore::resetForTesting();
}

// The window opens within the screen's available area, and where it was
// when it closed, kept beside the settings file.
TEST_F(MyAppTest, ReopensWhereItClosedWithinTheScreen) {
    QTemporaryDir dir;
    AppSettings settings = AppSettings::current();
    // The window state goes beside this path, so it must be set before the first window is built.
    // Copying the current settings keeps the demo login.
    settings.filePath = dir.filePath(QStringLiteral("korvane.ini"));
    AppSettings::setCurrent(settings);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Half the available size, shifted a little, so it lies within the screen and differs from the
    // centred default. An area of 800 by 600 at the origin gives 400 by 300 at (20, 30).
    const QRect moved(available.topLeft() + QPoint(20, 30),
                      QSize(available.width() / 2, available.height() / 2));
    {
        korvane::app::MyApp first;
        EXPECT_TRUE(available.contains(first.geometry())) << "never larger than the screen";
        EXPECT_EQ(first.geometry().center(), available.center()) << "centred on the first start";
        first.show();
        first.setGeometry(moved);
        first.close();
    }  // waits for the file
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("korvane.state"))));
    EXPECT_FALSE(QFile::exists(settings.filePath)) << "the settings file is left alone";
    korvane::app::MyApp second;
    // The second window is never shown, so its place must already be restored by the constructor.
    EXPECT_EQ(second.geometry(), moved);
}

// Leaves `count` adds waiting in the outbox: the store cannot be reached.
void leaveWaitingChanges(int count) {
    auto backend = korvane::testing::FakeBackend::make();
    korvane::store::Firestore::installForTesting(backend);
    auto& outbox = korvane::store::Outbox::instance();
    outbox.setRetryDelays(std::chrono::minutes(1), std::chrono::minutes(1));
    backend->setFailure(korvane::testing::FakeBackend::Op::Add,
                        korvane::store::StoreError{korvane::store::StatusCode::Unavailable,
                                                   QStringLiteral("down")});
    for (int i = 0; i < count; ++i)
        outbox.send({korvane::store::OutboxWrite::Kind::Create,
                     QStringLiteral("inventory"),
                     korvane::core::newDocumentId(),
                     {},
                     QString(),
                     QString()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return outbox.waitingCount() == count; }));
}

// Closing with changes the store has not taken yet asks first; No keeps the
// window, Yes closes it (the changes stay in the outbox for the next start).
TEST_F(MyAppTest, ClosingWithWaitingChangesAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(leaveWaitingChanges(2));
    auto& outbox = korvane::store::Outbox::instance();
    {
        korvane::app::MyApp window;
        window.show();
        for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
            window.close();
            QPointer<QMessageBox> question;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                question = window.findChild<QMessageBox*>(QStringLiteral("quitQuestion"));
                return question && question->isVisible();
            }));
            EXPECT_EQ(question->text(), QStringLiteral("2 changes are not stored yet. Quit anyway? "
                                                       "They will be sent at the next start"));
            EXPECT_TRUE(window.isVisible());
            question->button(answer)->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return question.isNull(); }));
            EXPECT_EQ(window.isVisible(), answer == QMessageBox::No);
        }
    }
    EXPECT_EQ(outbox.waitingCount(), 2);
    korvane::store::Firestore::resetForTesting();
}

#ifdef Q_OS_UNIX
// Asked by the system to end, the program asks nobody: there may be nobody
// to answer, and what waits stays in the outbox for the next start.
TEST_F(MyAppTest, ATerminationRequestQuitsWithoutAskingWhileChangesWait) {
    ASSERT_NO_FATAL_FAILURE(leaveWaitingChanges(1));
    auto& outbox = korvane::store::Outbox::instance();
    korvane::platform::quitOnTerminationRequest();
    {
        korvane::app::MyApp window;
        window.show();
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        // A question left open would keep the loop running: give up then.
        QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.findChild<QMessageBox*>(QStringLiteral("quitQuestion")), nullptr);
    }
    EXPECT_EQ(outbox.waitingCount(), 1);
    korvane::store::Firestore::resetForTesting();
}
#endif

}  // namespace
