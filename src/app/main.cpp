#include <QApplication>
#include <QStandardPaths>

#include "app/exit_after_first_frame.h"
#include "app/my_app.h"
#include "app/settings_file.h"
#include "app/start_up.h"
#include "core/release_on_worker.h"
#include "platform/termination_request.h"
#include "ui/font_configuration_load.h"

int main(int argc, char** argv) {
    korvane::ui::FontConfigurationLoad fonts;
    korvane::core::keepFreedMemoryUntilQuiet();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane"));
    korvane::platform::quitOnTerminationRequest();

    const QString path = korvane::app::locateSettingsFile(
        QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    const auto window = korvane::app::startUp(
        app, path, [&app](int status) { app.exit(status); }, [&fonts] { fonts.wait(); });
    if (window) {
        korvane::app::exitAfterFirstFrameIfAsked(window.get());
        window->show();
    }
    return app.exec();
}
