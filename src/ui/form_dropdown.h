#pragma once

#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace korvane::ui {

// A labelled drop-down of texts with a leading Material icon and an optional
// validation message below it. The shown text is the chosen value; with no
// entry chosen it shows its placeholder.
//
// Child object names derive from `name`: <name>Input, <name>Label, <name>Message.
class FormDropdown : public QWidget {
    Q_OBJECT
public:
    FormDropdown(const QString& name, const QString& label, QWidget* parent = nullptr);

    void setLeadingIcon(const QString& glyphName);
    void setItems(const QStringList& items);
    void setPlaceholder(const QString& text);

    // The chosen entry, or an empty text when none is chosen.
    QString currentText() const;
    // Chooses `text`; a text that is not an entry clears the choice.
    void setCurrentText(const QString& text);

    void setMessage(const QString& message);  // empty text hides it
    QString message() const { return m_message->text(); }

    QComboBox* input() const { return m_input; }
    QString label() const { return m_label->text(); }

signals:
    void currentTextChanged(const QString& text);

private:
    QLabel* m_icon;
    QLabel* m_label;
    QComboBox* m_input;
    QLabel* m_message;
};

}  // namespace korvane::ui
