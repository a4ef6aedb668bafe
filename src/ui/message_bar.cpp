#include "ui/message_bar.h"

#include <QHBoxLayout>

namespace korvane::ui {

MessageBar::MessageBar(QWidget* parent) : QWidget(parent), m_label(new QLabel(this)) {
    setObjectName(QStringLiteral("messageBar"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(m_label);
    m_label->setObjectName(QStringLiteral("messageBarText"));
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAccessibleName(QStringLiteral("Message"));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void MessageBar::showMessage(const QString& text, Kind kind) {
    m_kind = kind;
    m_label->setText(text);
    setStyleSheet(kind == Kind::Failure
                      ? QStringLiteral("korvane--ui--MessageBar { background: #F44336; } QLabel { color: white; }")
                      : QStringLiteral("korvane--ui--MessageBar { background: #323232; } QLabel { color: white; }"));
    show();
    raise();
    m_timer.start(kShowMs);
    emit shown(text, kind);
}

QString MessageBar::text() const { return m_label->text(); }

MessageBar* MessageBar::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* bar = w->findChild<MessageBar*>(QStringLiteral("messageBar"), Qt::FindDirectChildrenOnly))
            return bar;
    }
    return nullptr;
}

}  // namespace korvane::ui
