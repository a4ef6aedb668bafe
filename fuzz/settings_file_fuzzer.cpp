// The settings file as a user (or anything else) left it: reading gives the
// settings or an error text, never a crash, and settings that were accepted
// pass every key's check again. Every key's check takes the input as a value,
// and an emulator address it accepts is one the store's connection accepts.
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "app/settings_file.h"
#include "store/firestore/firestore_channel.h"

using namespace korvane;

namespace {

QString fieldOf(const core::AppSettings& s, const QString& key) {
    const std::pair<const char*, const QString*> fields[] = {
        {"store/projectId", &s.store.projectId},
        {"store/emulatorHost", &s.store.emulatorHost},
        {"login/organisation", &s.login.organisation},
        {"login/user", &s.login.user},
        {"login/passwordHash", &s.login.passwordHash},
        {"update/versionManifestUrl", &s.update.versionManifestUrl},
        {"update/installerUrl", &s.update.installerUrl},
        {"update/installerSigner", &s.update.installerSigner},
        {"fonts/reportTitleFontUrl", &s.fonts.reportTitleFontUrl},
    };
    for (const auto& [name, field] : fields)
        if (key == QLatin1String(name)) return *field;
    return {};
}

bool channelAccepts(const QString& emulatorHost) {
    const store::StoreSettings settings{.projectId = QStringLiteral("fuzz"),
                                        .emulatorHost = emulatorHost,
                                        .localPath = {},
                                        .deadlineMs = 1000,
                                        .credentials = {}};
    return store::firestoreChannel(settings, {}).has_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    // A new name each time: the settings reader caches files by name.
    static quint64 serial = 0;
    const QString path = dir.filePath(QStringLiteral("%1.ini").arg(++serial));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) __builtin_trap();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const auto settings = app::readSettingsFile(path);
    QFile::remove(path);
    if (!settings && settings.error().isEmpty()) __builtin_trap();
    if (settings) {
        for (const QString& key : app::settingKeys()) {
            if (key == QLatin1String("store/localPath")) continue;  // made absolute on reading
            if (!app::checkSetting(key, fieldOf(*settings, key))) __builtin_trap();
        }
        const QString& emulator = settings->store.emulatorHost;
        if (!emulator.isEmpty() && !channelAccepts(emulator)) __builtin_trap();
        const QString local = settings->store.localPath;
        if (!local.isEmpty() && !local.startsWith(u'/')) __builtin_trap();
    }

    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& key : app::settingKeys()) {
        const auto checked = app::checkSetting(key, value);
        if (!checked && !checked.error().startsWith(key + QLatin1String(": "))) __builtin_trap();
        if (checked && key == QLatin1String("store/emulatorHost") && !value.isEmpty() &&
            !channelAccepts(value))
            __builtin_trap();
        // What korvane-config writes after normalising is always accepted.
        if ((key == QLatin1String("login/organisation") || key == QLatin1String("login/user")) &&
            !app::checkSetting(key, app::normaliseSetting(key, value)))
            __builtin_trap();
    }
    return 0;
}
