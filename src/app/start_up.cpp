#include "app/start_up.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <optional>

#include "app/my_app.h"
#include "app/settings_file.h"
#include "core/app_settings.h"
#include "store/outbox.h"
#include "store/store_instance.h"
#include "ui/theme.h"

namespace korvane::app {

namespace {

// A message window without a nested event loop; `then` runs once it is closed.
void tellUser(const QString& text, const QString& detail, std::function<void()> then) {
    auto* box =
        new QMessageBox(QMessageBox::Critical, QStringLiteral("Korvane"), text, QMessageBox::Ok);
    box->setDetailedText(detail);
    box->setObjectName(QStringLiteral("startupMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [then = std::move(then)](int) { then(); });
    box->open();
}

}  // namespace

std::unique_ptr<MyApp> startUp(QApplication& app, const QString& settingsPath,
                               std::function<void(int)> stop,
                               const std::function<void()>& beforeTheme) {
    // The settings are read and the store's file begins opening on a worker
    // before the theme, which waits for the fonts; the window is shown only
    // once the store is open.
    auto settings = readSettingsFile(settingsPath);
    std::optional<store::PendingBackend> opening;
    if (settings) {
        settings->filePath = settingsPath;
        core::AppSettings::setCurrent(*settings);
        const auto& store = settings->store;
        opening = store::beginOpenBackend({.projectId = store.projectId,
                                           .emulatorHost = store.emulatorHost,
                                           .localPath = store.localPath,
                                           .credentials = store.credentials});
    }
    if (beforeTheme) beforeTheme();
    // Before anything is shown, so a message window about the settings looks
    // like the rest of the application.
    ui::theme::apply(app);
    if (!settings) {
        tellUser(settings.error(), {}, [stop] { stop(1); });
        return nullptr;
    }

    auto window = std::make_unique<MyApp>();
    auto opened = store::Firestore::initialize(std::move(*opening));
    if (!opened) {
        window.reset();
        std::fprintf(stderr, "The document store cannot be opened: %s\n",
                     opened.error().detail().toUtf8().constData());
        std::fflush(stderr);
        tellUser(QStringLiteral("The document store cannot be opened: ") + opened.error().text(),
                 opened.error().detail(), [stop] { stop(1); });
        return nullptr;
    }
    // Writes an earlier run could not store are sent now; those of this run
    // that wait are kept there for the next.
    store::Outbox::instance().useFile(store::Outbox::defaultPath());
    // However the run ends (the window closed, a termination request, the
    // end of the session), the writes under way are finished (for a few
    // seconds at most) and the store's files are closed before the process
    // goes: nothing is left half-written beside them. A write whose answer
    // is not in by then stays in the outbox's file and goes out at the next
    // start, which stores it once.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] {
        if (const auto store = store::Firestore::instance()) (*store)->backend().close();
        store::Outbox::instance().closeFile();
    });
    return window;
}

}  // namespace korvane::app
