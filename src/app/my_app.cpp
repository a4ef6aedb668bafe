#include "app/my_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include "app/window_state.h"
#include "core/app_settings.h"
#include "screens/login/login_screen.h"
#include "screens/main/main_screen.h"
#include "store/outbox.h"
#include "ui/bundled_image.h"
#include "ui/keyboard_rules.h"
#include "ui/theme.h"

namespace korvane::app {

MyApp::MyApp(QWidget* parent) : QStackedWidget(parent) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setApplicationDisplayName(QStringLiteral("Korvane"));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        ui::theme::apply(*app);
    ui::installKeyboardRules();
    setObjectName(QStringLiteral("korvaneWindow"));
    setWindowTitle(QStringLiteral("Korvane"));
    setWindowIcon(QIcon(ui::bundledPixmap(ui::kLogoPicture)));

    m_login = new login::LoginScreen(this);
    addWidget(m_login);
    connect(m_login, &login::LoginScreen::loggedIn, this, &MyApp::pushMainScreen);
    placeOnScreen();
}

MyApp::~MyApp() { m_stateWrite.waitForFinished(); }

void MyApp::placeOnScreen() {
    m_statePath = windowStatePath(core::AppSettings::current().filePath);
    const auto saved = readWindowState(m_statePath);
    QList<QRect> screens;
    // The primary screen goes first because placeWindow falls back to the first entry.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) screens.append(screen->availableGeometry());
    // The normal geometry is set before maximizing, so that restoring the window has a place to
    // return to.
    setGeometry(placeWindow(saved, screens, QSize(1280, 800)));
    if (saved && saved->maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void MyApp::closeEvent(QCloseEvent* event) {
    // Changes the store has not taken yet are kept for the next start; the
    // user decides whether to wait for them.
    const qsizetype waiting = store::Outbox::instance().waitingCount();
    if (waiting > 0 && !m_quitAnyway) {
        event->ignore();
        if (m_quitQuestion) return;
        auto* box =
            new QMessageBox(QMessageBox::Question, QStringLiteral("Korvane"),
                            store::quitQuestion(waiting), QMessageBox::Yes | QMessageBox::No, this);
        box->setObjectName(QStringLiteral("quitQuestion"));
        box->setDefaultButton(QMessageBox::No);
        box->setAttribute(Qt::WA_DeleteOnClose);
        m_quitQuestion = box;
        connect(box, &QMessageBox::finished, this, [this](int answer) {
            if (answer != QMessageBox::Yes) return;
            m_quitAnyway = true;
            close();
        });
        box->open();
        return;
    }
    if (!m_statePath.isEmpty() && m_stateWrite.isFinished()) {
        const WindowState state{isMaximized() ? normalGeometry() : geometry(), isMaximized()};
        m_stateWrite =
            QtConcurrent::run([path = m_statePath, state] { writeWindowState(path, state); });
    }
    QStackedWidget::closeEvent(event);
}

void MyApp::pushMainScreen(const security::Session& session) {
    auto* main = new mainscreen::MainScreen(session, this);
    addWidget(main);
    setCurrentWidget(main);
    connect(main, &mainscreen::MainScreen::signOutRequested, this, [this, main] { signOut(main); });
}

// The signed-out person's screens go with their main screen; the login
// starts over with nothing of theirs in it.
void MyApp::signOut(QWidget* mainScreen) {
    m_login->reset();
    // The login becomes current before the removal, so the stack does not choose a page itself.
    // removeWidget does not delete the screen.
    setCurrentWidget(m_login);
    removeWidget(mainScreen);
    // Later: the request comes from a button inside it.
    mainScreen->deleteLater();
}

}  // namespace korvane::app
