#pragma once

#include <QFuture>
#include <QPointer>
#include <QStackedWidget>

#include "security/session.h"

namespace korvane::login {
class LoginScreen;
}

namespace korvane::app {

// The application's window: title, theme and locale, and the page stack that
// starts with the login page. A successful login pushes the main screen over
// it; "Sign out" discards that main screen and shows the emptied login.
class MyApp : public QStackedWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);
    // Waits for the window's place to be written.
    ~MyApp() override;

    login::LoginScreen* loginScreen() const { return m_login; }

protected:
    // With changes waiting in the outbox, asks "N changes are not stored yet.
    // Quit anyway? …" (No is the default) and closes only on Yes.
    void closeEvent(QCloseEvent* event) override;

private:
    void pushMainScreen(const security::Session& session);
    void signOut(QWidget* mainScreen);
    // Opens within the available screen area, where it was when last closed.
    void placeOnScreen();

    login::LoginScreen* m_login;
    QString m_statePath;
    QFuture<void> m_stateWrite;
    // Closing with changes waiting in the outbox asks first.
    QPointer<QWidget> m_quitQuestion;
    bool m_quitAnyway = false;
};

}  // namespace korvane::app
