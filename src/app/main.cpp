/*
 * Finds the settings file, has startUp build the window from it, and runs the event loop until the
 * application is told to quit.
 */
#include <QApplication>
#include <QStandardPaths>

#include "app/my_app.h"
#include "app/settings_file.h"
#include "app/start_up.h"
#include "platform/termination_request.h"
#include "ui/font_configuration_load.h"

int main(int argc, char** argv) {
    korvane::ui::FontConfigurationLoad fonts;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane"));
    korvane::platform::quitOnTerminationRequest();

    const QString path = korvane::app::locateSettingsFile(
        QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    // Declared after app, so the window is destroyed before the QApplication it depends on.
    const auto window = korvane::app::startUp(
        app, path, [&app](int status) { app.exit(status); }, [&fonts] { fonts.wait(); });
    if (window) window->show();
    // Runs without a window too: startUp's message window needs the loop, and closing it ends the
    // loop with status 1.
    return app.exec();
}
