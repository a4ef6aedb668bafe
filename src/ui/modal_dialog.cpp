#include "ui/modal_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/guarded_then.h"
#include "ui/theme.h"
#include "ui/wrapping_label.h"

namespace korvane::ui {

ModalDialog::ModalDialog(const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_panel(new QWidget(this)),
      m_scroll(new QScrollArea(m_panel)),
      m_content(nullptr),
      m_buttons(new QHBoxLayout) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setAccessibleName(title);

    m_panel->setObjectName(QStringLiteral("dialogPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setMinimumWidth(320);
    m_panel->setStyleSheet(QStringLiteral("#dialogPanel { background: %1; border-radius: 12px; }")
                               .arg(theme::kCanvas.name()));

    // Titles may carry texts from outside, of any length.
    auto* titleLabel = new WrappingLabel(title, m_panel);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titleLabel->setFont(theme::scaledFont(titleLabel->font(), 1.4));

    auto* scroll = m_scroll;
    scroll->setObjectName(QStringLiteral("dialogContent"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(scroll);
    column->setObjectName(QStringLiteral("dialogColumn"));
    m_content = new QVBoxLayout(column);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(12);
    scroll->setWidget(column);
    column->installEventFilter(this);
    // The panel's colour shows through the scrolled column.
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);

    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(24, 24, 24, 16);
    panelLayout->setSpacing(16);
    panelLayout->addWidget(titleLabel);
    panelLayout->addWidget(scroll, 1);
    m_buttons->addStretch(1);
    m_buttons->setSpacing(8);
    panelLayout->addLayout(m_buttons);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 40, 40, 40);
    outer->addWidget(m_panel, 0, Qt::AlignCenter);
}

QPushButton* ModalDialog::addButton(const QString& text, ButtonStyle style,
                                    const QString& objectName) {
    auto* button = new QPushButton(text, m_panel);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setFlat(style == ButtonStyle::Flat);
    button->setMinimumHeight(36);
    if (style == ButtonStyle::Raised)
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: #90CAF9; color: #1A1A1A; border-radius: 18px;"
                           " padding: 0 18px; } QPushButton:focus { border: 2px solid white; }"));
    else
        button->setStyleSheet(QStringLiteral(
            "QPushButton { background: transparent; color: #90CAF9; border: none; padding: 0 12px; "
            "}"
            " QPushButton:focus { border: 1px solid #90CAF9; border-radius: 4px; }"));
    m_buttons->addWidget(button);
    return button;
}

QPushButton* ModalDialog::addCancelAndSave() {
    auto* cancel =
        addButton(QStringLiteral("Cancel"), ButtonStyle::Flat, QStringLiteral("cancelButton"));
    auto* save =
        addButton(QStringLiteral("Save"), ButtonStyle::Raised, QStringLiteral("saveButton"));
    save->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return save;
}

void ModalDialog::acceptWhen(QFuture<bool> saved) {
    setBusy(true);
    core::thenGuarded(std::move(saved), this, [this](bool close) {
        setBusy(false);
        if (close) accept();
    });
}

void ModalDialog::setBusy(bool busy) {
    m_busy = busy;
    for (int i = 0; i < m_buttons->count(); ++i)
        if (auto* button = qobject_cast<QPushButton*>(m_buttons->itemAt(i)->widget()))
            if (button->objectName() != QStringLiteral("cancelButton")) button->setEnabled(!busy);
}

void ModalDialog::showMessage(const QString& text, bool failure) {
    if (!m_message) {
        m_message = new WrappingLabel(QString(), m_panel);
        m_message->setObjectName(QStringLiteral("dialogMessage"));
        auto* panelLayout = static_cast<QBoxLayout*>(m_panel->layout());
        panelLayout->insertWidget(panelLayout->indexOf(m_scroll) + 1, m_message);
    }
    m_message->setText(text);
    m_message->setStyleSheet(failure ? QStringLiteral("color: #EF9A9A;") : QString());
    m_message->show();
    coverParentWindow();
}

ModalDialog* ModalDialog::openOver(QWidget* widget) {
    if (!widget) return nullptr;
    for (auto* dialog : widget->window()->findChildren<ModalDialog*>())
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

void ModalDialog::coverParentWindow() {
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (window != m_cover) {
        if (m_cover) m_cover->removeEventFilter(this);
        m_cover = window;
        if (m_cover) m_cover->installEventFilter(this);
    }
    if (m_cover) {
        setGeometry(QRect(m_cover->mapToGlobal(QPoint(0, 0)), m_cover->size()));
        // The panel stays inside the window; its content column scrolls.
        const QMargins outer = layout()->contentsMargins();
        m_panel->setMaximumSize(
            std::max(m_panel->minimumWidth(), width() - outer.left() - outer.right()),
            std::max(0, height() - outer.top() - outer.bottom()));
    } else {
        resize(sizeHint());
    }
    // The content takes the height it needs, up to what the window leaves
    // beside the title and buttons; beyond that it scrolls.
    auto* panelLayout = static_cast<QBoxLayout*>(m_panel->layout());
    int chrome = panelLayout->contentsMargins().top() + panelLayout->contentsMargins().bottom();
    for (int i = 0; i < panelLayout->count(); ++i) {
        QLayoutItem* item = panelLayout->itemAt(i);
        if (item->widget() != m_scroll)
            chrome += item->sizeHint().height() + panelLayout->spacing();
    }
    const int room = height() - layout()->contentsMargins().top() -
                     layout()->contentsMargins().bottom() - chrome;
    m_scroll->setMinimumHeight(qMax(0, qMin(m_scroll->widget()->sizeHint().height(), room)));
}

void ModalDialog::takeBackdrop() {
    // Taking the picture may deliver the window's pending move and resize
    // events, which come back here.
    if (!m_cover || m_takingBackdrop) return;
    m_takingBackdrop = true;
    m_backdrop = m_cover->grab();
    m_takingBackdrop = false;
    update();
}

void ModalDialog::showEvent(QShowEvent* event) {
    coverParentWindow();
    takeBackdrop();
    if (!m_returnFocus) m_returnFocus = QApplication::focusWidget();
    QDialog::showEvent(event);
}

void ModalDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Without a window manager to do it, nothing would hold the keyboard
    // after the dialog: the keys of the screen below would stop working.
    if (m_returnFocus && m_returnFocus->isVisible()) {
        m_returnFocus->window()->activateWindow();
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    }
}

bool ModalDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_cover && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        coverParentWindow();
        if (event->type() == QEvent::Resize && isVisible()) takeBackdrop();
    }
    // Content that grows (a multi-line input) gets the room it needs again.
    if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest && isVisible())
        coverParentWindow();
    return QDialog::eventFilter(watched, event);
}

void ModalDialog::paintEvent(QPaintEvent*) {
    // The window's own picture, dimmed: a see-through window shows black
    // wherever nothing composes it with what lies below.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_backdrop.isNull()) painter.drawPixmap(0, 0, m_backdrop);
    painter.fillRect(rect(), QColor(0, 0, 0, 138));
}

void ModalDialog::mousePressEvent(QMouseEvent* event) {
    // Presses inside the panel land on its children; the rest is barrier.
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        event->accept();
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

}  // namespace korvane::ui
