#include "ui/value_edit_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialog_inputs.h"
#include "ui/modal_dialog.h"

namespace korvane::ui {

ModalDialog* openValueEdit(QWidget* parent, const ValueEdit& edit,
                           std::function<QFuture<bool>(const QString& typed)> save) {
    auto* dialog = new ModalDialog(edit.title, parent);
    dialog->setObjectName(edit.objectName);
    QWidget* column = dialog->contentLayout()->parentWidget();
    auto* content = dialog->contentLayout();

    addTextLine(content, edit.keyLine, edit.keyLineName);
    auto* input = centredInput(edit.inputName, column);
    if (edit.kind == ValueEdit::Kind::Secret)
        input->setEchoMode(QLineEdit::Password);
    else
        input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    input->setText(edit.startingText);
    addLabelled(content, edit.label, input);
    content->addStretch(1);

    if (edit.action) {
        auto* button = dialog->addButton(edit.action->text, ModalDialog::ButtonStyle::Raised,
                                         edit.action->objectName);
        QObject::connect(button, &QPushButton::clicked, dialog,
                         [dialog, pressed = edit.action->pressed] {
                             if (!dialog->isBusy()) dialog->acceptWhen(pressed());
                         });
    }
    auto* saveButton = dialog->addCancelAndSave();
    QObject::connect(saveButton, &QPushButton::clicked, dialog,
                     [dialog, input, refusal = edit.refusal, save = std::move(save)] {
                         if (dialog->isBusy()) return;
                         if (refusal && showInputMessage(input, refusal(input->text()))) return;
                         dialog->acceptWhen(save(input->text()));
                     });
    input->setFocus();
    dialog->open();
    return dialog;
}

}  // namespace korvane::ui
