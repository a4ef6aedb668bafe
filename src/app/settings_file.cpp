#include "app/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>
#include <functional>
#include <optional>

#include "net/loopback_host.h"
#include "security/password_hash.h"
#include "store/store_instance.h"

namespace korvane::app {

namespace {

using Field = QString& (*)(core::AppSettings&);
using NumberField = qint64& (*)(core::AppSettings&);

// A key holds a text or, where `number` is set, a whole number.
struct KeyInfo {
    QString key;
    Field field;
    NumberField number = nullptr;
};

constexpr qint64 kMaxWholeNumber = 999'999'999'999'999'999;

// A whole number written in digits only, without sign or spaces.
std::optional<qint64> wholeNumber(const QString& value) {
    if (value.isEmpty() || value.size() > 18) return std::nullopt;
    for (const QChar c : value)
        if (c < u'0' || c > u'9') return std::nullopt;
    const qint64 number = value.toLongLong();
    if (number > kMaxWholeNumber) return std::nullopt;
    return number;
}

const QList<KeyInfo>& keyTable() {
    static const QList<KeyInfo> table{
        {QStringLiteral("store/projectId"),
         [](core::AppSettings& s) -> QString& { return s.store.projectId; }},
        {QStringLiteral("store/emulatorHost"),
         [](core::AppSettings& s) -> QString& { return s.store.emulatorHost; }},
        {QStringLiteral("store/localPath"),
         [](core::AppSettings& s) -> QString& { return s.store.localPath; }},
        {QStringLiteral("store/credentials"),
         [](core::AppSettings& s) -> QString& { return s.store.credentials; }},
        {QStringLiteral("login/organisation"),
         [](core::AppSettings& s) -> QString& { return s.login.organisation; }},
        {QStringLiteral("login/user"),
         [](core::AppSettings& s) -> QString& { return s.login.user; }},
        {QStringLiteral("login/passwordHash"),
         [](core::AppSettings& s) -> QString& { return s.login.passwordHash; }},
        {QStringLiteral("update/versionManifestUrl"),
         [](core::AppSettings& s) -> QString& { return s.update.versionManifestUrl; }},
        {QStringLiteral("update/installerUrl"),
         [](core::AppSettings& s) -> QString& { return s.update.installerUrl; }},
        {QStringLiteral("update/installerSigner"),
         [](core::AppSettings& s) -> QString& { return s.update.installerSigner; }},
        {QStringLiteral("update/maxInstallerBytes"), nullptr,
         [](core::AppSettings& s) -> qint64& { return s.update.maxInstallerBytes; }},
        {QStringLiteral("fonts/reportTitleFontUrl"),
         [](core::AppSettings& s) -> QString& { return s.fonts.reportTitleFontUrl; }},
    };
    return table;
}

// Both texts go into a single arg call, so a percent sequence inside the reason is not taken for a
// placeholder.
std::unexpected<QString> invalid(const QString& key, const QString& why) {
    return std::unexpected(QStringLiteral("%1: %2").arg(key, why));
}

}  // namespace

const QStringList& settingKeys() {
    static const QStringList keys = [] {
        QStringList k;
        for (const auto& info : keyTable()) k << info.key;
        return k;
    }();
    return keys;
}

// Uses the same trim and lower-casing that checkSetting compares against, so a normalised name
// passes there: " Acme " becomes "acme".
QString normaliseSetting(const QString& key, const QString& value) {
    if (key == QLatin1String("login/organisation") || key == QLatin1String("login/user"))
        return value.trimmed().toLower();
    return value;
}

std::expected<void, QString> checkSetting(const QString& key, const QString& value) {
    if (!settingKeys().contains(key))
        return std::unexpected(QStringLiteral("unknown setting %1").arg(key));
    if (value.isEmpty()) return {};
    if (key == QLatin1String("store/projectId")) {
        // The id becomes part of the database's resource path.
        static const QRegularExpression id(QStringLiteral("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$"));
        if (!id.match(value).hasMatch())
            return invalid(
                key, QStringLiteral("a project id is lower-case letters, digits and hyphens"));
    } else if (key == QLatin1String("store/emulatorHost")) {
        // The emulator connection is plain text: only to this machine.
        if (!net::isLoopbackHostPort(value))
            return invalid(key, QStringLiteral("expected ") + net::loopbackHostPortRule());
    } else if (key == QLatin1String("login/organisation") || key == QLatin1String("login/user")) {
        if (value != value.trimmed().toLower())
            return invalid(key, QStringLiteral("must be lower-case, without surrounding spaces"));
    } else if (key == QLatin1String("login/passwordHash")) {
        // Also refuses absurd costs, which would stall every login.
        if (auto hash = security::readArgon2idHash(value); !hash) return invalid(key, hash.error());
    } else if (key == QLatin1String("update/maxInstallerBytes")) {
        const auto bytes = wholeNumber(value);
        if (!bytes || *bytes == 0)
            return invalid(key, QStringLiteral("expected a whole number of bytes above 0 (the "
                                               "default 536870912 is 512 MiB)"));
    } else if (key.endsWith(QLatin1String("Url"))) {
        const QUrl url(value, QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
            return invalid(key, QStringLiteral("expected an http or https address"));
    }
    return {};
}

QString locateSettingsFile(const QString& executableDir, const QString& configDir) {
    const QString beside = QDir(executableDir).filePath(QLatin1String(kSettingsFileName));
    // Anything of that name counts, a folder too; readSettingsFile then reports the folder as
    // unreadable instead of the search moving on.
    if (QFileInfo::exists(beside)) return beside;
    return QDir(configDir).filePath(QStringLiteral("korvane/") + QLatin1String(kSettingsFileName));
}

std::expected<core::AppSettings, QString> readSettingsFile(const QString& path) {
    core::AppSettings settings;
    const QFileInfo fileInfo(path);
    if (!fileInfo.exists()) return settings;
    QFile probe(path);
    if (fileInfo.isDir() || !probe.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("The settings file %1 cannot be read.").arg(path));
    probe.close();

    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return std::unexpected(
            QStringLiteral("The settings file %1 is not a valid settings file.").arg(path));

    QStringList problems;
    const QStringList keys = ini.allKeys();
    for (const QString& key : keys) {
        if (!settingKeys().contains(key)) problems << QStringLiteral("unknown setting %1").arg(key);
    }
    for (const auto& info : keyTable()) {
        const QVariant raw = ini.value(info.key);
        // An unquoted value with commas (an Argon2id string, say) reads as a list.
        const QString value =
            raw.typeId() == QMetaType::QStringList ? raw.toStringList().join(u',') : raw.toString();
        if (auto ok = checkSetting(info.key, value); !ok) {
            problems << ok.error();
            continue;
        }
        if (info.number) {
            if (!value.isEmpty()) info.number(settings) = *wholeNumber(value);
        } else {
            info.field(settings) = value;
        }
    }
    if (!problems.isEmpty())
        return std::unexpected(QStringLiteral("The settings file %1 has invalid values:\n%2")
                                   .arg(path, problems.join(u'\n')));
    // A relative path means beside the settings file, not the working folder.
    const QDir settingsDir(fileInfo.absolutePath());
    if (!settings.store.localPath.isEmpty())
        settings.store.localPath = settingsDir.absoluteFilePath(settings.store.localPath);
    const QString& credentials = settings.store.credentials;
    if (!credentials.isEmpty() &&
        credentials != QLatin1String(store::kApplicationDefaultCredentials) &&
        credentials != QLatin1String(store::kNoCredentials))
        settings.store.credentials = settingsDir.absoluteFilePath(settings.store.credentials);
    return settings;
}

}  // namespace korvane::app
