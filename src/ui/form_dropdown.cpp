/*
 * Puts a non-editable QComboBox into the icon, caption and message layout that the text field uses
 * too. A new index, whether picked by the user or set through setCurrentText(), goes out as
 * currentTextChanged; setItems() changes the list without that signal.
 */
#include "ui/form_dropdown.h"

#include "ui/focused_wheel.h"
#include "ui/form_field.h"

namespace korvane::ui {

FormDropdown::FormDropdown(const QString& name, const QString& label, QWidget* parent)
    : QWidget(parent), m_input(new QComboBox) {
    const auto parts = detail::layOutFormInput(this, name, label, m_input);
    m_icon = parts.icon;
    m_label = parts.label;
    m_message = parts.message;
    m_input->setEditable(false);
    takeWheelOnlyWhenFocused(m_input);
    connect(m_input, &QComboBox::currentIndexChanged, this,
            [this] { emit currentTextChanged(currentText()); });
    setFocusProxy(m_input);
}

void FormDropdown::setLeadingIcon(const QString& glyphName) {
    m_icon->setPixmap(detail::leadingIconPixmap(glyphName));
    m_icon->show();
}

void FormDropdown::setItems(const QStringList& items) {
    // Adding to an empty combo box can select its first entry; the blocker and the -1 leave
    // nothing chosen and no listener told.
    const QSignalBlocker quiet(m_input);
    m_input->clear();
    m_input->addItems(items);
    m_input->setCurrentIndex(-1);
}

void FormDropdown::setPlaceholder(const QString& text) { m_input->setPlaceholderText(text); }

QString FormDropdown::currentText() const {
    return m_input->currentIndex() < 0 ? QString() : m_input->currentText();
}

void FormDropdown::setCurrentText(const QString& text) {
    // An unknown text gives -1 here; "abc" does not find "Abc".
    m_input->setCurrentIndex(m_input->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void FormDropdown::setMessage(const QString& message) {
    detail::showFormMessage(m_message, m_input, message);
}

}  // namespace korvane::ui
