#include "ui/message_bar.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace korvane::ui {

MessageBar::MessageBar(QWidget* parent)
    : QWidget(parent), m_label(new QLabel(this)), m_action(new QPushButton(this)) {
    setObjectName(QStringLiteral("messageBar"));
    // A plain QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_action);
    m_label->setObjectName(QStringLiteral("messageBarText"));
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAccessibleName(QStringLiteral("Message"));
    m_action->setObjectName(QStringLiteral("messageBarAction"));
    m_action->setFlat(true);
    m_action->setStyleSheet(QStringLiteral("QPushButton { color: #90CAF9; font-weight: bold; }"));
    // Its room is kept while it is hidden: the window places the bar by its
    // height when a message shows, not when the button comes and goes.
    QSizePolicy keepRoom = m_action->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_action->setSizePolicy(keepRoom);
    m_action->hide();
    connect(m_action, &QPushButton::clicked, this, [this] {
        // Taken first: what it calls may show the next message.
        auto pressed = std::exchange(m_pressed, {});
        // Ending the offer before the call keeps a new offer made inside it from being cleared
        // here.
        endAction();
        if (pressed) pressed();
    });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageBar::hideWhenDone);
    hide();
}

void MessageBar::showMessage(const QString& text, Kind kind) {
    m_kind = kind;
    m_label->setText(text);
    setStyleSheet(
        kind == Kind::Failure
            ? QStringLiteral(
                  "korvane--ui--MessageBar { background: #F44336; } QLabel { color: white; }")
            : QStringLiteral(
                  "korvane--ui--MessageBar { background: #323232; } QLabel { color: white; }"));
    show();
    raise();
    m_timer.start(kShowMs);
    emit shown(text, kind);
}

void MessageBar::offerAction(const QString& label, const QKeySequence& keys, QObject* owner,
                             std::function<void()> pressed) {
    // The replaced owner must no longer be able to end the new offer by being destroyed.
    if (m_owner) disconnect(m_owner, &QObject::destroyed, this, nullptr);
    m_owner = owner;
    m_pressed = std::move(pressed);
    m_offering = true;
    m_action->setText(label);
    m_action->setAccessibleName(label);
    // This has to follow setText, which resets a button's shortcut to the text's mnemonic.
    m_action->setShortcut(keys);
    m_action->setToolTip(label + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) +
                         u')');
    m_action->show();
    connect(owner, &QObject::destroyed, this, &MessageBar::endAction);
    show();
    raise();
}

void MessageBar::withdrawAction(const QObject* owner) {
    // Once another owner's offer has replaced it, a late withdrawal changes nothing.
    if (m_offering && m_owner == owner) endAction();
}

void MessageBar::endAction() {
    if (!m_offering) return;
    m_offering = false;
    if (m_owner) disconnect(m_owner, &QObject::destroyed, this, nullptr);
    m_owner = nullptr;
    m_pressed = {};
    m_action->setShortcut({});
    m_action->hide();
    hideWhenDone();
}

void MessageBar::hideWhenDone() {
    // With a message at 0 s and an offer at 1 s, the timeout at 4 s leaves the bar up until the
    // offer ends; a press at 2 s leaves the text up until 4 s.
    if (!m_offering && !m_timer.isActive()) hide();
}

QString MessageBar::text() const { return m_label->text(); }

MessageBar* MessageBar::of(const QWidget* widget) {
    // The search starts at the widget itself and goes up, so the nearest bar wins; a null widget
    // gives nullptr.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* bar =
                w->findChild<MessageBar*>(QStringLiteral("messageBar"), Qt::FindDirectChildrenOnly))
            return bar;
    }
    return nullptr;
}

}  // namespace korvane::ui
