// The start-up benchmark's reference: a QApplication and one shown window,
// built with the application's flags, with the same first-frame hook.
#include <QApplication>
#include <QWidget>

#include "app/exit_after_first_frame.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1280, 800);
    korvane::app::exitAfterFirstFrameIfAsked(&window);
    window.show();
    return app.exec();
}
