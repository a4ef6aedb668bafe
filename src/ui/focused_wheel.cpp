#include "ui/focused_wheel.h"

#include <QApplication>
#include <QObject>
#include <QWheelEvent>
#include <QWidget>

namespace korvane::ui {

namespace {

class FocusedWheel : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* input = static_cast<QWidget*>(watched);
        if (input->hasFocus()) return false;
        // Handed on up the parents here, as the application does with a wheel
        // nobody takes, so that the form scrolls however the event came.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        for (QWidget* w = input->parentWidget(); w; w = w->parentWidget()) {
            QWheelEvent onward(w->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                               wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                               wheel->modifiers(), wheel->phase(), wheel->inverted(),
                               wheel->source(), wheel->pointingDevice());
            QApplication::sendEvent(w, &onward);
            if (onward.isAccepted() || w->isWindow()) break;
        }
        event->accept();
        return true;
    }
};

}  // namespace

void takeWheelOnlyWhenFocused(QWidget* input) {
    if (input->focusPolicy() == Qt::WheelFocus) input->setFocusPolicy(Qt::StrongFocus);
    input->installEventFilter(new FocusedWheel(input));
}

}  // namespace korvane::ui
