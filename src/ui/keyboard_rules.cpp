#include "ui/keyboard_rules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>
#include <QShortcut>

namespace korvane::ui {

namespace {

QList<QPointer<QShortcut>>& inputsYieldTo() {
    static QList<QPointer<QShortcut>> shortcuts;
    return shortcuts;
}

bool isEnter(const QKeyEvent& key) {
    const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           modifiers == Qt::NoModifier;
}

// A shortcut of `focus`'s window, on a shown widget, that takes these keys.
bool takenByShortcut(const QWidget* focus, const QKeyEvent& key) {
    const QKeySequence keys(key.keyCombination());
    for (const QPointer<QShortcut>& shortcut : std::as_const(inputsYieldTo())) {
        if (!shortcut || !shortcut->isEnabled() || shortcut->key() != keys) continue;
        const auto* owner = qobject_cast<const QWidget*>(shortcut->parent());
        if (owner && owner->isVisible() && owner->window() == focus->window()) return true;
    }
    return false;
}

class KeyboardRules : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::ShortcutOverride) {
            // Left unaccepted, the shortcut goes ahead.
            if (!takenByShortcut(widget, *key)) return false;
            key->ignore();
            return true;
        }
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (!button || !isEnter(*key) || key->isAutoRepeat() || qobject_cast<QCheckBox*>(button) ||
            qobject_cast<QRadioButton*>(button) || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

}  // namespace

void installKeyboardRules() {
    static QPointer<KeyboardRules> installed;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (installed || !app) return;
    installed = new KeyboardRules(app);
    app->installEventFilter(installed);
}

void takeKeysFromInputs(QShortcut* shortcut) {
    installKeyboardRules();
    auto& shortcuts = inputsYieldTo();
    shortcuts.removeAll(nullptr);
    shortcuts.append(shortcut);
}

}  // namespace korvane::ui
