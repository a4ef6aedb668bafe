#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QStringList>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace korvane::ui {

// The inputs of the modal dialogs, each with its `objectName`.

// A single-line input with its text centred.
QLineEdit* centredInput(const QString& objectName, QWidget* parent);

// A choice among `entries`, starting on `initial`.
QComboBox* choiceInput(const QString& objectName, const QStringList& entries,
                       const QString& initial, QWidget* parent);

// Puts `label` above `input` in the dialog's column; the label also names the
// input for screen readers (object name <input's name>Label). A text input
// gets its limit message below (addTextLimitMessage).
void addLabelled(QVBoxLayout* column, const QString& label, QWidget* input);

// One labelled centred input per (label, object name), in order.
QList<QLineEdit*> addLabelledInputs(QVBoxLayout* column,
                                    const QList<std::pair<QString, QString>>& labelsAndNames);

// Makes `input` (a QLineEdit or QPlainTextEdit) take a text of any length,
// where Qt would cut it at 32,767 characters without a word, and shows under
// it, in `column`, while its text is longer than core::kTextLimit, that it is
// too long; writes refuse such texts. Object name <input's name>Message.
// addLabelled() does this for its text inputs.
QLabel* addTextLimitMessage(QVBoxLayout* column, QWidget* input);

// Shows `message` in the message line addLabelled() put under `input`, until
// its text changes; an empty message hides the line. Returns whether there
// was a message: Save goes no further then.
bool showInputMessage(QWidget* input, const QString& message);

// A line of plain text in the dialog's column ("Task ID: " + the id).
QLabel* addTextLine(QVBoxLayout* column, const QString& text, const QString& objectName);

// A multi-line plain-text input, text centred, that grows with its text
// (no line limit; the dialog's column scrolls). Tab moves the focus on, so
// the dialog stays usable from the keyboard; Enter starts a new line.
class GrowingTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit GrowingTextEdit(const QString& objectName, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int heightForText() const;
};

}  // namespace korvane::ui
