#pragma once

#include <QStackedWidget>

namespace korvane::login {
class LoginScreen;
}

namespace korvane::app {

// The application's window: title, theme and locale, and the page stack that
// starts with the login page. A successful login pushes the main screen over
// it; nothing pops the stack.
class MyApp : public QStackedWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);

    login::LoginScreen* loginScreen() const { return m_login; }

private:
    void pushMainScreen();

    login::LoginScreen* m_login;
};

}  // namespace korvane::app
