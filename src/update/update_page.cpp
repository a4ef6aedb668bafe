#include "update/update_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/number_text.h"
#include "ui/icons.h"
#include "ui/message_bar.h"
#include "ui/modal_dialog.h"
#include "ui/theme.h"
#include "update/busy_overlay.h"
#include "update/notes_view.h"
#include "update/update_controller.h"

namespace korvane::update {

namespace {
// Shared by the button's fixed size, its corner radius and its placement, so the three stay in
// step.
constexpr int kButtonSize = 56;
constexpr int kButtonMargin = 16;
}  // namespace

// The controller is a child of the page, so it is destroyed with it, and that ends a running
// download.
UpdatePage::UpdatePage(QWidget* parent)
    : QWidget(parent),
      m_controller(new UpdateController(this)),
      m_versionLabel(new QLabel(this)),
      m_overlay(new BusyOverlay(this)),
      m_checkButton(new QToolButton(this)) {
    setObjectName(QStringLiteral("updatePage"));

    m_versionLabel->setObjectName(QStringLiteral("currentVersion"));
    m_versionLabel->setText(QStringLiteral("Current Version is ") +
                            core::realText(kRunningVersion));
    QFont font = m_versionLabel->font();
    font.setPixelSize(20);
    m_versionLabel->setFont(font);
    m_versionLabel->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    // Only the label is in the layout; the overlay and the button are positioned by
    // placeChildren().
    layout->addWidget(m_versionLabel, 1, Qt::AlignCenter);

    m_checkButton->setObjectName(QStringLiteral("checkForUpdatesButton"));
    m_checkButton->setToolTip(QStringLiteral("Check for Updates"));
    m_checkButton->setAccessibleName(QStringLiteral("Check for Updates"));
    m_checkButton->setIcon(ui::materialIcon(QStringLiteral("update"), QColor(0x1A, 0x1A, 0x1A)));
    m_checkButton->setIconSize(QSize(24, 24));
    m_checkButton->setFixedSize(kButtonSize, kButtonSize);
    m_checkButton->setFocusPolicy(Qt::StrongFocus);
    // The radius is half the side, 56 / 2 = 28, which makes the square button a circle.
    m_checkButton->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }"
                       " QToolButton:focus { border: 2px solid white; }")
            .arg(ui::theme::kPrimary.name())
            .arg(kButtonSize / 2));
    connect(m_checkButton, &QToolButton::clicked, m_controller,
            &UpdateController::_checkForUpdates);
    connect(m_controller, &UpdateController::checkingChanged, m_checkButton,
            [this](bool checking) { m_checkButton->setEnabled(!checking); });

    // Without this the overlay would appear together with the page, as child widgets do unless
    // hidden explicitly.
    m_overlay->hide();
    connect(m_controller, &UpdateController::busyChanged, this, &UpdatePage::showBusy);
    connect(m_controller, &UpdateController::progressChanged, this,
            [this] { m_overlay->setProgressText(m_controller->progressText()); });
    connect(m_controller, &UpdateController::dialogRequested, this, &UpdatePage::openUpdateDialog);
    connect(m_controller, &UpdateController::message, this,
            [this](const QString& text, ui::MessageBar::Kind kind) {
                // With no message bar to be found for this page, the message is dropped.
                if (auto* bar = ui::MessageBar::of(this)) bar->showMessage(text, kind);
            });
    placeChildren();
}

void UpdatePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

// Must run again after a size change, since no layout manages these two. On an 800 x 600 page the
// button's top left corner lands at 728, 528 (800 - 56 - 16 and 600 - 56 - 16).
void UpdatePage::placeChildren() {
    m_overlay->setGeometry(rect());
    m_checkButton->move(width() - kButtonSize - kButtonMargin,
                        height() - kButtonSize - kButtonMargin);
    // The check button stays usable above the overlay.
    m_checkButton->raise();
}

void UpdatePage::showBusy(bool busy) {
    // Set before the overlay is shown, so it does not come up with the text of an earlier
    // download.
    m_overlay->setProgressText(m_controller->progressText());
    m_overlay->setVisible(busy);
    placeChildren();
}

void UpdatePage::openUpdateDialog(const UpdateOffer& offer) {
    auto* dialog = new ui::ModalDialog(QStringLiteral("Latest Version ") + offer.versionText, this);
    dialog->setObjectName(QStringLiteral("updateDialog"));

    auto* body = new QWidget(dialog->panel());
    body->setObjectName(QStringLiteral("updateDialogBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    // Manifest texts are shown as written, never as markup.
    auto* whatsNew = new QLabel(QStringLiteral("What's new in ") + offer.versionText, body);
    whatsNew->setObjectName(QStringLiteral("whatsNewLabel"));
    whatsNew->setTextFormat(Qt::PlainText);
    column->addWidget(whatsNew);
    column->addSpacing(5);
    column->addWidget(new NotesView(offer.notes, body));
    column->addSpacing(10);
    dialog->contentLayout()->addWidget(body);

    if (offer.newer) {
        QPushButton* update =
            dialog->addButton(QStringLiteral("Update"), ui::ModalDialog::ButtonStyle::Flat,
                              QStringLiteral("updateButton"));
        update->setIcon(ui::materialIcon(QStringLiteral("update"), ui::theme::kPrimary, 18));
        update->setDefault(true);
        // A text button: no fill of its own, whatever the application style gives buttons.
        update->setStyleSheet(
            QStringLiteral(
                "QPushButton { background: transparent; color: %1; border: none;"
                " padding: 0 12px; } QPushButton:hover { background: rgba(144,202,249,20); }"
                " QPushButton:focus { border: 1px solid %1; border-radius: 4px; }")
                .arg(ui::theme::kPrimary.name()));
        connect(update, &QPushButton::clicked, this, [this, dialog, offer] {
            dialog->accept();
            m_controller->acceptOffer(offer);
        });
    }
    dialog->open();
}

}  // namespace korvane::update
