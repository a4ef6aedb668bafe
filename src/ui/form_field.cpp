/*
 * Builds the shared frame of the form inputs and the single-line text field on top of it. A
 * constructor makes its bare input, layOutFormInput() names it, adopts it and sets it in a grid
 * with icon, caption and message, and the returned labels are kept for later calls. Icon and
 * message start hidden and appear once they are given content.
 */
#include "ui/form_field.h"

#include <QAction>
#include <QGridLayout>
#include <limits>

#include "ui/icons.h"
#include "ui/theme.h"

namespace korvane::ui {

namespace detail {

namespace {
constexpr int kIconSize = 24;
}

FormParts layOutFormInput(QWidget* owner, const QString& name, const QString& label,
                          QWidget* input) {
    owner->setObjectName(name);
    auto* icon = new QLabel(owner);
    icon->setObjectName(name + QStringLiteral("Icon"));
    icon->setFixedSize(kIconSize, kIconSize);
    icon->hide();  // shown once the owner gives it a glyph

    auto* caption = new QLabel(label, owner);
    caption->setObjectName(name + QStringLiteral("Label"));
    caption->setBuddy(input);

    // The constructors create the input without a parent; from here `owner` deletes it.
    input->setParent(owner);
    input->setObjectName(name + QStringLiteral("Input"));
    input->setAccessibleName(label);

    auto* message = newFormMessage(owner, name + QStringLiteral("Message"));

    auto* grid = new QGridLayout(owner);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    grid->addWidget(caption, 0, 1);
    grid->addWidget(icon, 1, 0, Qt::AlignVCenter);
    grid->addWidget(input, 1, 1);
    grid->addWidget(message, 2, 1);
    grid->setColumnStretch(1, 1);
    return {icon, caption, message};
}

QLabel* newFormMessage(QWidget* owner, const QString& objectName) {
    auto* message = new QLabel(owner);
    message->setObjectName(objectName);
    message->setWordWrap(true);
    // A message that holds markup characters is shown literally, not rendered as rich text.
    message->setTextFormat(Qt::PlainText);
    theme::applyTextRole(message, theme::TextRole::BodySmall);
    QPalette red = message->palette();
    red.setColor(QPalette::WindowText, theme::kError);
    message->setPalette(red);
    message->hide();
    return message;
}

QPixmap leadingIconPixmap(const QString& glyphName) {
    // The colour is ARGB: alpha 0xB3 is 179 of 255, so white at about 70 percent.
    return materialIcon(glyphName, QColor::fromRgba(0xB3FFFFFF), kIconSize)
        .pixmap(kIconSize, kIconSize);
}

void showFormMessage(QLabel* messageLabel, QWidget* input, const QString& message) {
    messageLabel->setText(message);
    // A hidden label takes no room in the grid, so the form closes up when the message is cleared.
    messageLabel->setVisible(!message.isEmpty());
    // Screen readers hear why the input was refused.
    input->setAccessibleDescription(message);
}

}  // namespace detail

FormField::FormField(const QString& name, const QString& label, QWidget* parent)
    : QWidget(parent), m_input(new QLineEdit) {
    const auto parts = detail::layOutFormInput(this, name, label, m_input);
    m_icon = parts.icon;
    m_label = parts.label;
    m_message = parts.message;
    m_input->setClearButtonEnabled(false);
    // Qt would cut a longer text at 32,767 characters without a word; the
    // owner refuses texts over core::kTextLimit instead.
    m_input->setMaxLength(std::numeric_limits<int>::max());
    // QLineEdit emits this for setText() as well as for typing, so owners hear of both.
    connect(m_input, &QLineEdit::textChanged, this, &FormField::textChanged);
    setFocusProxy(m_input);
}

void FormField::setLeadingIcon(const QString& glyphName) {
    m_icon->setPixmap(detail::leadingIconPixmap(glyphName));
    m_icon->show();
}

void FormField::setHint(const QString& hint) { m_input->setPlaceholderText(hint); }

void FormField::setMasked(bool masked) {
    // Only the display changes; text() still returns what was typed.
    m_input->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void FormField::setText(const QString& text) { m_input->setText(text); }

void FormField::setMessage(const QString& message) {
    detail::showFormMessage(m_message, m_input, message);
}

}  // namespace korvane::ui
