#pragma once

#include <QString>
#include <QtGlobal>

namespace korvane::core {

inline constexpr qint64 kDefaultMaxInstallerBytes = qint64(512) << 20;

// The installation's settings, read once at start-up (app/settings_file) and
// then read by whichever module needs them. Screens take no construction
// arguments, so they look them up here.
struct AppSettings {
    struct Store {
        QString projectId;     // empty: the embedded store
        QString emulatorHost;  // host:port on loopback, plain text
        QString localPath;     // embedded store file; empty: user's data folder
        QString credentials;   // empty, "application-default" or a key file's path
    } store;
    struct Login {
        QString organisation;  // lower-case
        QString user;          // lower-case
        QString passwordHash;  // Argon2id PHC string
    } login;
    struct Update {
        QString versionManifestUrl;
        QString installerUrl;
        QString installerSigner;
        // The largest installer a download accepts.
        qint64 maxInstallerBytes = kDefaultMaxInstallerBytes;
    } update;
    struct Fonts {
        QString reportTitleFontUrl;
    } fonts;
    // The settings file these came from, or where it would be (not a setting).
    QString filePath;

    static const AppSettings& current();
    static void setCurrent(const AppSettings& settings);
};

}  // namespace korvane::core
