#pragma once

// With KORVANE_EXIT_AFTER_FIRST_FRAME set, the process writes "first frame"
// to standard output and quits once its top-level window has been painted
// for the first time: the start-up benchmark times the application (and a
// bare window with the same hook) up to that line. Without the variable
// nothing is installed. Header only, so the bare window needs only Qt.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace korvane::app {

inline void exitAfterFirstFrameIfAsked(QWidget* window) {
    if (!qEnvironmentVariableIsSet("KORVANE_EXIT_AFTER_FIRST_FRAME")) return;

    // Watches the whole application: a window covered by opaque children
    // gets no paint event of its own, only they do.
    class Watch : public QObject {
    public:
        explicit Watch(QWidget* window) : QObject(window), m_window(window) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->window() == m_window) {
                QCoreApplication::instance()->removeEventFilter(this);
                // Queued: the children paint and the frame is flushed first.
                QTimer::singleShot(0, this, [] {
                    std::fputs("first frame\n", stdout);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            }
            return false;
        }

    private:
        QWidget* m_window;
    };
    QCoreApplication::instance()->installEventFilter(new Watch(window));
}

}  // namespace korvane::app
