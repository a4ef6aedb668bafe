#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <expected>
#include <optional>

namespace korvane::update {

// The version this build is; a published version above it is offered.
inline constexpr double kRunningVersion = 0.2;
// Manifests are a few hundred bytes; anything near this is not one.
inline constexpr qint64 kManifestLimitBytes = 1024 * 1024;

// A version manifest as read. JSON readers keep only a number's value, but
// the dialog writes 1 and 1.0 differently, so the reader also notes which
// numbers were written as integers ("version", "description/0", ...).
struct Manifest {
    QJsonObject object;
    QSet<QString> integerLiterals;
};

// What the update dialog shows for a manifest.
struct UpdateOffer {
    QString versionText;                     // "" when `version` is missing
    QStringList notes;                       // one per `description` element
    bool newer = false;                      // "Update" is offered
    std::optional<QString> windowsFileName;  // when `windows_file_name` is a string
};

// The body as text, by the charset the Content-Type names; Latin-1 when it
// names none or one that is not known.
QString decodeBody(const QByteArray& body, const QByteArray& contentType);

// The text read as JSON; the top level must be an object.
std::expected<Manifest, QString> parseManifest(const QString& text);

// The offer a manifest makes; fails when `description` is not an array or
// `windows_file_name` is a name installerFileName() refuses.
std::expected<UpdateOffer, QString> readOffer(const Manifest& manifest);

// The installer's file name from the manifest's `windows_file_name`: the part
// after the last "/" or "\". Names that could leave the Documents folder,
// name a device, hide their real ending or do not end in ".exe" are refused.
std::expected<QString, QString> installerFileName(const QString& given);

// Update addresses must be HTTPS; plain HTTP only to this machine.
bool isAllowedUpdateUrl(const QUrl& url);

// The percentage of a download, none when the total is not known (-1) or 0.
std::optional<double> progressPercent(qint64 received, qint64 total);
// "Rec: 512 , Total: 2048, 25.0%"; without the percentage when it has none.
QString progressLogLine(qint64 received, qint64 total);
// Bytes received so far, for downloads of unknown size: "12.3 MB".
QString megabytesText(qint64 bytes);

}  // namespace korvane::update
