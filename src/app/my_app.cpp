#include "app/my_app.h"

#include <QApplication>
#include <QLocale>
#include <QPixmap>

#include "screens/login/login_screen.h"
#include "screens/main/main_screen.h"
#include "ui/bundled_image.h"
#include "ui/theme.h"

namespace korvane::app {

MyApp::MyApp(QWidget* parent) : QStackedWidget(parent) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setApplicationDisplayName(QStringLiteral("Korvane"));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        ui::theme::apply(*app);
    setObjectName(QStringLiteral("korvaneWindow"));
    setWindowTitle(QStringLiteral("Korvane"));
    setWindowIcon(QIcon(ui::bundledPixmap(ui::kLogoPicture)));
    resize(1280, 800);

    m_login = new login::LoginScreen(this);
    addWidget(m_login);
    connect(m_login, &login::LoginScreen::loggedIn, this, &MyApp::pushMainScreen);
}

void MyApp::pushMainScreen() {
    auto* main = new mainscreen::MainScreen(this);
    addWidget(main);
    setCurrentWidget(main);
}

}  // namespace korvane::app
