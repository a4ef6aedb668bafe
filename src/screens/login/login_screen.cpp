/*
 * Lays out the login page, a cover picture beside a form, and connects the form to
 * LoginController. Buttons and the Enter key lead to _checkOrganisation() and _login(), which drop
 * over-long text and pass the rest to the controller. The controller holds the stage, the message
 * and the checking flag; its changed() signal runs showState(), which copies them into the
 * widgets. A successful login goes out through loggedIn, and reset() empties the inputs and
 * returns to the first stage.
 */
#include "screens/login/login_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/app_settings.h"
#include "core/guarded_then.h"
#include "core/text_limit.h"
#include "screens/login/login_controller.h"
#include "ui/bundled_image.h"
#include "ui/dialog_inputs.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace korvane::login {

namespace {

constexpr int kGap = 16;

// Paints a picture scaled to cover the whole widget, centred, cropping what
// sticks out on the longer side. The picture is decoded on a worker once the
// first frame is out, so the window shows without waiting for it.
class CoverImage : public QWidget {
public:
    CoverImage(const QString& path, QWidget* parent) : QWidget(parent), m_path(path) {
        // With its size hint ignored in both directions, the picture cannot push the window wider
        // or taller; the layout alone decides its size.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_image.isNull()) {
            // The flag is never cleared, so decoding is tried once. Otherwise a picture that
            // decodes to a null image would start a new load at each repaint, and load() itself
            // asks for a repaint.
            if (!m_loading) {
                m_loading = true;
                // Queued, so the decoding starts after this frame is flushed.
                QTimer::singleShot(0, this, [this] { load(); });
            }
            return;
        }
        if (width() <= 0 || height() <= 0) return;
        // A 1200x600 picture in a 400x400 widget scales to 800x400. Its left edge then lies at
        // (400 - 800) / 2 = -200 and its top at 0, so 200 pixels are cropped on either side.
        const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                           scaled);
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_image);
    }

private:
    void load() {
        // The worker gets a copy of the path and does not touch the widget. It yields a QImage
        // because a QPixmap belongs to the GUI thread.
        core::thenGuarded(QtConcurrent::run([path = m_path] { return ui::bundledPng(path); }), this,
                          [this](const QImage& image) {
                              m_image = image;
                              update();
                          });
    }

    QString m_path;
    QImage m_image;
    bool m_loading = false;
};

// Adds caption, input and limit message to `into`, in that order. The caption's object name is
// derived from the input's, so "emailInput" gives "emailInputLabel".
QLineEdit* labelledInput(const QString& label, const QString& objectName, QWidget* parent,
                         QVBoxLayout* into) {
    auto* caption = new QLabel(label, parent);
    caption->setObjectName(objectName + QStringLiteral("Label"));
    ui::theme::applyTextRole(caption, ui::theme::TextRole::LabelMedium);
    auto* input = new QLineEdit(parent);
    input->setObjectName(objectName);
    input->setAccessibleName(label);
    caption->setBuddy(input);
    into->addWidget(caption);
    into->addSpacing(4);
    into->addWidget(input);
    ui::addTextLimitMessage(into, input);
    return input;
}

}  // namespace

LoginScreen::LoginScreen(QWidget* parent)
    : QWidget(parent), m_controller(new LoginController(core::AppSettings::current().login, this)) {
    setObjectName(QStringLiteral("loginScreen"));
    ui::initResources();

    auto* cover = new CoverImage(ui::kCoverPicture, this);
    cover->setObjectName(QStringLiteral("loginCover"));

    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("loginForm"));
    // Ignoring the width hint here as well lets the equal stretch factors below split the window
    // in half, however long a message or caption is.
    form->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(kGap, kGap, kGap, kGap);
    column->setSpacing(0);
    column->addStretch(1);

    m_profilePicture = new QLabel(form);
    m_profilePicture->setObjectName(QStringLiteral("profilePicture"));
    m_profilePicture->setAlignment(Qt::AlignCenter);
    m_profilePicture->setPixmap(
        ui::bundledPixmap(ui::kProfilePicture).scaledToHeight(100, Qt::SmoothTransformation));
    m_profilePicture->setFixedHeight(100);
    column->addWidget(m_profilePicture);
    column->addSpacing(kGap);

    m_organisation = labelledInput(QStringLiteral("Organisation"),
                                   QStringLiteral("organisationInput"), form, column);
    column->addSpacing(kGap);
    auto* check = new QPushButton(QStringLiteral("CheckOrganisation"), form);
    check->setObjectName(QStringLiteral("checkOrganisationButton"));
    column->addWidget(check);
    column->addSpacing(kGap);

    // The second stage sits in one container, so showState() can show or hide all of it with a
    // single call.
    m_credentials = new QWidget(form);
    m_credentials->setObjectName(QStringLiteral("credentials"));
    auto* credentials = new QVBoxLayout(m_credentials);
    credentials->setContentsMargins(0, 0, 0, 0);
    credentials->setSpacing(0);
    m_email = labelledInput(QStringLiteral("Email"), QStringLiteral("emailInput"), m_credentials,
                            credentials);
    credentials->addSpacing(kGap);
    m_password = labelledInput(QStringLiteral("Password"), QStringLiteral("passwordInput"),
                               m_credentials, credentials);
    m_password->setEchoMode(QLineEdit::Password);
    credentials->addSpacing(kGap);
    auto* logIn = new QPushButton(QStringLiteral("Log In"), m_credentials);
    logIn->setObjectName(QStringLiteral("logInButton"));
    credentials->addWidget(logIn);
    // Checking a password takes a moment, more when the store is asked. The
    // indicator sits inside the gap above the message.
    constexpr int kBusyHeight = 4;
    // The bar and the space around it add up to one kGap: (16 - 4) / 2 = 6 above, 4 for the bar,
    // and 16 - 4 - 6 = 6 below. Taking the lower part as the remainder keeps the sum exact for an
    // odd difference too.
    credentials->addSpacing((kGap - kBusyHeight) / 2);
    m_busy = new QProgressBar(m_credentials);
    m_busy->setObjectName(QStringLiteral("loginBusy"));
    m_busy->setAccessibleName(QStringLiteral("Checking"));
    // An empty range makes Qt draw a moving busy indicator instead of a percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedHeight(kBusyHeight);
    // Keeps its line while hidden, so the message does not jump.
    QSizePolicy keepSpace = m_busy->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    m_busy->setSizePolicy(keepSpace);
    m_busy->hide();
    credentials->addWidget(m_busy);
    credentials->addSpacing(kGap - kBusyHeight - (kGap - kBusyHeight) / 2);
    column->addWidget(m_credentials);

    m_setUpHint =
        new QLabel(LoginController::setUpText(core::AppSettings::current().filePath), form);
    m_setUpHint->setObjectName(QStringLiteral("loginSetUpHint"));
    // The text contains a file path, which must appear as it is and not be read as rich text.
    m_setUpHint->setTextFormat(Qt::PlainText);
    m_setUpHint->setWordWrap(true);
    // The command is meant to be copied.
    m_setUpHint->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Decided once: the controller keeps the settings it was built with, so showState() need not
    // update the hint.
    m_setUpHint->setVisible(!m_controller->loginConfigured());
    column->addWidget(m_setUpHint);
    column->addSpacing(kGap);

    m_message = new QLabel(form);
    m_message->setObjectName(QStringLiteral("loginMessage"));
    m_message->setFont(ui::theme::font(ui::theme::TextRole::BodyMedium));
    QPalette red = m_message->palette();
    red.setColor(QPalette::WindowText, ui::theme::kError);
    m_message->setPalette(red);
    m_message->setWordWrap(true);
    // An empty message still takes its line, so the form does not jump.
    m_message->setMinimumHeight(m_message->fontMetrics().height());
    column->addWidget(m_message);
    column->addStretch(1);

    auto* halves = new QHBoxLayout(this);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(0);
    halves->addWidget(cover, 1);
    halves->addWidget(form, 1);

    // Each call places its second widget after its first, so the pairs have to be set in this
    // order to form one chain.
    setTabOrder(m_organisation, check);
    setTabOrder(check, m_email);
    setTabOrder(m_email, m_password);
    setTabOrder(m_password, logIn);

    connect(check, &QPushButton::clicked, this, &LoginScreen::_checkOrganisation);
    connect(logIn, &QPushButton::clicked, this, &LoginScreen::_login);
    // Enter does what the field's button does, so the login needs no mouse.
    connect(m_organisation, &QLineEdit::returnPressed, this, &LoginScreen::_checkOrganisation);
    connect(m_email, &QLineEdit::returnPressed, this, [this] { m_password->setFocus(); });
    connect(m_password, &QLineEdit::returnPressed, this, &LoginScreen::_login);
    connect(m_controller, &LoginController::changed, this, &LoginScreen::showState);
    // The controller emits changed() just before loggedIn, so the busy bar is already hidden when
    // the login is announced.
    connect(m_controller, &LoginController::loggedIn, this, &LoginScreen::loggedIn);
    // The controller has emitted nothing yet, so the starting state is fetched here; without this
    // call the credentials would be visible before an organisation is verified.
    showState();
}

// A text over the limit, which its message already names, is not checked.
void LoginScreen::_checkOrganisation() {
    if (!core::textLimitMessage(m_organisation->text()).isEmpty()) return;
    // The controller emits changed() during this call, so showState() has already shown the
    // credentials by the time the focus moves to the e-mail input.
    m_controller->checkOrganisation(m_organisation->text());
    // The next thing to type is the e-mail address.
    if (m_controller->organisationVerified()) m_email->setFocus();
}

void LoginScreen::_login() {
    if (!core::textLimitMessage(m_email->text()).isEmpty() ||
        !core::textLimitMessage(m_password->text()).isEmpty())
        return;
    // Both texts go over as typed, because the controller trims them for the installation's user
    // but not for a managed one. It also ignores a press while a check runs, so the button can
    // stay enabled.
    m_controller->logIn(m_email->text(), m_password->text());
}

void LoginScreen::reset() {
    m_organisation->clear();
    m_email->clear();
    m_password->clear();
    // Also makes the controller drop the outcome of a password check still under way, so a late
    // result cannot log in after the reset.
    m_controller->reset();
    m_organisation->setFocus();
}

void LoginScreen::showState() {
    const bool second = m_controller->organisationVerified();
    // Hiding keeps the inputs' text for when the second stage returns.
    m_profilePicture->setVisible(second);
    m_credentials->setVisible(second);
    // The bar is a child of m_credentials, so it stays out of sight in the first stage even if a
    // check is still running after the organisation was checked again and refused.
    m_busy->setVisible(m_controller->checking());
    m_message->setText(m_controller->message());
}

}  // namespace korvane::login
