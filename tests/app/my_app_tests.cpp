#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "app/my_app.h"
#include "core/app_settings.h"
#include "screens/login/login_screen.h"
#include "screens/main/main_screen.h"
#include "security/password_hash.h"
#include "support/qt_printers.h"
#include "ui/icons.h"
#include "ui/theme.h"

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
    void TearDown() override { AppSettings::setCurrent({}); }
};

TEST_F(MyAppTest, OpensOnTheLoginWithTheDarkTheme) {
    korvane::app::MyApp app;
    app.show();
    EXPECT_EQ(app.windowTitle(), QStringLiteral("Korvane"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    ASSERT_EQ(app.currentWidget(), app.loginScreen());
    EXPECT_FALSE(app.findChild<QWidget*>(QStringLiteral("credentials"))->isVisible());
    EXPECT_EQ(app.loginScreen()->grab().toImage().pixelColor(app.loginScreen()->width() - 4, 4),
              korvane::ui::theme::kScaffold);

    // Ordinary text is white, in Poppins when the build bundled it, with the
    // bundled CJK font as the first fallback.
    QLabel text(QStringLiteral("text"));
    EXPECT_EQ(text.palette().color(QPalette::WindowText), korvane::ui::theme::kBody);
    const QString poppins = korvane::ui::loadBundledFonts();
    if (!poppins.isEmpty()) {
        EXPECT_EQ(text.font().family(), poppins);
        // Each weight the screens set has a face of its own, not one made
        // up from the regular face.
        QList<int> faces;
        for (const QString& style : QFontDatabase::styles(poppins))
            faces << QFontDatabase::weight(poppins, style);
        for (const auto role :
             {korvane::ui::theme::TextRole::BodyMedium, korvane::ui::theme::TextRole::LabelMedium})
            EXPECT_TRUE(faces.contains(korvane::ui::theme::font(role).weight())) << int(role);
        EXPECT_TRUE(faces.contains(QFont::Bold)) << "bold labels";
    }
    const QString cjk = korvane::ui::cjkFallbackFamily();
    ASSERT_FALSE(cjk.isEmpty()) << "the build bundles a CJK font";
    EXPECT_EQ(text.font().families().value(1), cjk);
    EXPECT_TRUE(QFontDatabase::writingSystems(cjk).contains(QFontDatabase::Japanese));
    EXPECT_EQ(korvane::ui::theme::textColor(korvane::ui::theme::TextRole::DisplayLarge),
              korvane::ui::theme::kDarkGrey);
}

TEST_F(MyAppTest, LoginPushesTheMainScreenOverTheLoginPage) {
    korvane::app::MyApp app;
    app.show();
    auto* login = app.loginScreen();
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
    auto* main = qobject_cast<korvane::mainscreen::MainScreen*>(app.currentWidget());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(app.count(), 2);
    EXPECT_EQ(app.widget(0), login);
}

// The window opens within the screen's available area, and where it was
// when it closed, kept beside the settings file.
TEST_F(MyAppTest, ReopensWhereItClosedWithinTheScreen) {
    QTemporaryDir dir;
    AppSettings settings = AppSettings::current();
    settings.filePath = dir.filePath(QStringLiteral("korvane.ini"));
    AppSettings::setCurrent(settings);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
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
    EXPECT_EQ(second.geometry(), moved);
}

}  // namespace
