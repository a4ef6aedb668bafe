#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>

#include "app/my_app.h"
#include "app/settings_file.h"
#include "core/app_settings.h"
#include "store/firestore.h"

namespace {

// A message window without a nested event loop; `then` runs once it is closed.
void tellUser(QMessageBox::Icon icon, const QString& text, std::function<void()> then) {
    auto* box = new QMessageBox(icon, QStringLiteral("Korvane"), text, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("startupMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [then = std::move(then)](int) { then(); });
    box->open();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane"));

    const QString path = korvane::app::locateSettingsFile(
        QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    auto settings = korvane::app::readSettingsFile(path);
    if (!settings) {
        tellUser(QMessageBox::Critical, settings.error(), [&app] { app.exit(1); });
        return app.exec();
    }
    korvane::core::AppSettings::setCurrent(*settings);

    // The store first, then the user interface.
    const auto& store = settings->store;
    auto opened = korvane::store::Firestore::initialize({.projectId = store.projectId,
                                                         .emulatorHost = store.emulatorHost,
                                                         .localPath = store.localPath,
                                                         .credentials = store.credentials});
    if (!opened) {
        tellUser(QMessageBox::Critical,
                 QStringLiteral("The document store cannot be opened: ") + opened.error().text(),
                 [&app] { app.exit(1); });
        return app.exec();
    }

    korvane::app::MyApp window;
    window.show();
    return app.exec();
}
