#pragma once

#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace korvane::ui {

class ModalDialog;

// The dialog that sets one value on every row with a key: a line naming the
// key ("Task ID: " + the id), one labelled input, Cancel and Save. Save hands
// the typed text to `save` and the dialog closes when that completes with
// true. Opens at once with the keyboard in the input.
//
// A text that `refusal` gives a message for is not saved: the message shows
// under the input and the dialog stays open.
struct ValueEdit {
    QString title;        // "Update Quantity"
    QString objectName;   // the dialog's
    QString keyLine;      // "Asset ID: " + the id
    QString keyLineName;  // the key line's object name
    QString label;        // above the input
    QString inputName;    // the input's object name
    // A whole number (marked numeric for on-screen keyboards, any text
    // accepted) or a secret (masked).
    enum class Kind { WholeNumber, Secret } kind = Kind::WholeNumber;
    QString startingText;
    // The message for a text Save must not take, empty for one it may.
    std::function<QString(const QString& typed)> refusal = nullptr;
    // A raised button before Cancel that calls `pressed` and closes the
    // dialog once that completes with true: what it does (a delete) then
    // leaves nothing for Save to act on. After a failure or a record not
    // found the dialog stays open with the message.
    struct Action {
        QString text;
        QString objectName;
        std::function<QFuture<bool>()> pressed;
    };
    std::optional<Action> action = std::nullopt;
};

ModalDialog* openValueEdit(QWidget* parent, const ValueEdit& edit,
                           std::function<QFuture<bool>(const QString& typed)> save);

}  // namespace korvane::ui
