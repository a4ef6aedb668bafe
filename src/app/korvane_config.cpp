// korvane-config: writes the installation's settings file.
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "app/config_command.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // mid(1) drops the program name, which runConfigCommand does not take; its result becomes the
    // exit status of the process.
    return korvane::app::runConfigCommand(app.arguments().mid(1), in, out, err);
}
