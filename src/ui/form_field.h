#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace korvane::ui {

// A labelled single-line text field: a leading Material icon, the label above
// the input, a hint while it is empty and a validation message below it.
// The owner decides what is valid and sets or clears the message.
//
// Child object names derive from `name`: <name>Input, <name>Label, <name>Message.
class FormField : public QWidget {
    Q_OBJECT
public:
    FormField(const QString& name, const QString& label, QWidget* parent = nullptr);

    void setLeadingIcon(const QString& glyphName);
    void setHint(const QString& hint);
    void setMasked(bool masked);  // password input

    QString text() const { return m_input->text(); }
    void setText(const QString& text);

    // Empty text hides the message.
    void setMessage(const QString& message);
    QString message() const { return m_message->text(); }

    QLineEdit* input() const { return m_input; }
    QString label() const { return m_label->text(); }

signals:
    void textChanged(const QString& text);

private:
    QLabel* m_icon;
    QLabel* m_label;
    QLineEdit* m_input;
    QLabel* m_message;
};

namespace detail {
// The parts every form input shares (icon, label, message) and their grid;
// used by FormField and FormDropdown.
struct FormParts {
    QLabel* icon;
    QLabel* label;
    QLabel* message;
};
FormParts layOutFormInput(QWidget* owner, const QString& name, const QString& label,
                          QWidget* input);
// The red, hidden message label under an input.
QLabel* newFormMessage(QWidget* owner, const QString& objectName);
QPixmap leadingIconPixmap(const QString& glyphName);
void showFormMessage(QLabel* messageLabel, QWidget* input, const QString& message);
}  // namespace detail

}  // namespace korvane::ui
