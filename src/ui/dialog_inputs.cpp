/*
 * Builds the inputs of a dialog column and ties each to its caption and message label by object
 * name: "Label" and "Message" are appended to the input's name, and showInputMessage() later finds
 * the label by it. An input therefore needs its object name and parent before it is added. Text
 * inputs are checked against the text limit on every change, and the multi-line editor asks for
 * more height as its text grows.
 */
#include "ui/dialog_inputs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QVBoxLayout>
#include <limits>

#include "core/text_limit.h"
#include "ui/form_field.h"

#include "ui/focused_wheel.h"
#include "ui/wrapping_label.h"

namespace korvane::ui {

namespace {
constexpr int kInputHeight = 36;
}  // namespace

QLineEdit* centredInput(const QString& objectName, QWidget* parent) {
    auto* input = new QLineEdit(parent);
    input->setObjectName(objectName);
    input->setAlignment(Qt::AlignCenter);
    input->setMinimumHeight(kInputHeight);
    return input;
}

QComboBox* choiceInput(const QString& objectName, const QStringList& entries,
                       const QString& initial, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->addItems(entries);
    // When no entry matches exactly, the first one stays selected.
    box->setCurrentText(initial);
    box->setMinimumHeight(kInputHeight);
    takeWheelOnlyWhenFocused(box);
    return box;
}

void addLabelled(QVBoxLayout* column, const QString& label, QWidget* input) {
    auto* caption = new QLabel(label, input->parentWidget());
    caption->setObjectName(input->objectName() + QStringLiteral("Label"));
    caption->setBuddy(input);
    input->setAccessibleName(label);
    column->addWidget(caption);
    column->addWidget(input);
    addTextLimitMessage(column, input);
}

QLabel* addTextLimitMessage(QVBoxLayout* column, QWidget* input) {
    auto* line = qobject_cast<QLineEdit*>(input);
    auto* plain = qobject_cast<QPlainTextEdit*>(input);
    // Other widgets, such as a combo box, have no free text to check and get no message label.
    if (!line && !plain) return nullptr;
    auto* message = detail::newFormMessage(input->parentWidget(),
                                           input->objectName() + QStringLiteral("Message"));
    column->addWidget(message);
    const auto show = [message, input](const QString& text) {
        detail::showFormMessage(message, input, core::textLimitMessage(text));
    };
    if (line) {
        // QLineEdit cuts text at 32767 characters by default. With that cut lifted, longer text
        // reaches textLimitMessage() whole instead of being shortened unnoticed.
        line->setMaxLength(std::numeric_limits<int>::max());
        QObject::connect(line, &QLineEdit::textChanged, message, show);
        // Text already in the input is checked once now, since no change signal will come for it.
        show(line->text());
    } else {
        QObject::connect(plain, &QPlainTextEdit::textChanged, message,
                         [plain, show] { show(plain->toPlainText()); });
        show(plain->toPlainText());
    }
    return message;
}

// The result tells whether the message had any text. On a text input the message stands until the
// next edit, when the limit check rewrites the same label.
bool showInputMessage(QWidget* input, const QString& message) {
    auto* line = input->parentWidget()->findChild<QLabel*>(
        input->objectName() + QStringLiteral("Message"), Qt::FindDirectChildrenOnly);
    Q_ASSERT(line);  // the input was not put in with addLabelled()
    if (line) detail::showFormMessage(line, input, message);
    return !message.isEmpty();
}

// The column must already be set on a widget, because that widget becomes the inputs' parent. The
// returned list keeps the order of the pairs.
QList<QLineEdit*> addLabelledInputs(QVBoxLayout* column,
                                    const QList<std::pair<QString, QString>>& labelsAndNames) {
    QList<QLineEdit*> inputs;
    for (const auto& [label, objectName] : labelsAndNames) {
        inputs.append(centredInput(objectName, column->parentWidget()));
        addLabelled(column, label, inputs.last());
    }
    return inputs;
}

QLabel* addTextLine(QVBoxLayout* column, const QString& text, const QString& objectName) {
    // The text may come from outside at any length: it wraps, even inside a word.
    auto* line = new WrappingLabel(text, column->parentWidget());
    line->setObjectName(objectName);
    column->addWidget(line);
    return line;
}

GrowingTextEdit::GrowingTextEdit(const QString& objectName, QWidget* parent)
    : QPlainTextEdit(parent) {
    setObjectName(objectName);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // No scroll bar is needed, as heightForText() asks for room for every line.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QTextOption centred = document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    document()->setDefaultTextOption(centred);
    // Wrapped lines count too, so the height follows the laid-out text.
    connect(document(), &QTextDocument::contentsChanged, this, &QWidget::updateGeometry);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &QWidget::updateGeometry);
}

// A block not yet laid out has no lines and counts as one. Paragraphs wrapped into 1 and 3 lines
// give 4 line spacings plus the frame and margins; the result is never below the height of a
// single-line input.
int GrowingTextEdit::heightForText() const {
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int frame = 2 * frameWidth() + int(2 * document()->documentMargin()) +
                      contentsMargins().top() + contentsMargins().bottom();
    return std::max(kInputHeight, lines * fontMetrics().lineSpacing() + frame);
}

QSize GrowingTextEdit::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), heightForText()};
}

// The same height as sizeHint(), so a crowded layout is not told it may squeeze lines out of view.
QSize GrowingTextEdit::minimumSizeHint() const {
    return {QPlainTextEdit::minimumSizeHint().width(), heightForText()};
}

}  // namespace korvane::ui
