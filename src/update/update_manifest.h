#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <expected>
#include <optional>

namespace korvane::update {

// The version this build is; a published version above it is offered.
inline constexpr double kRunningVersion = 0.2;
// Manifests are a few hundred bytes; anything near this is not one.
inline constexpr qint64 kManifestLimitBytes = 1024 * 1024;

// The dialog's limits, whatever a manifest holds: at most this many notes,
// then one line "…and N more"; a longer note is cut, with "…" after it; a
// longer `version` is refused.
inline constexpr qsizetype kMaxNotes = 200;
inline constexpr qsizetype kMaxNoteLength = 1000;
inline constexpr qsizetype kMaxVersionLength = 32;

// A download leaves at least this much free on the Documents folder's disk.
inline constexpr qint64 kFreeSpaceReserve = qint64(1) << 30;
// An installer download that has not ended after this long fails.
inline constexpr std::chrono::milliseconds kInstallerTransferLimit = std::chrono::minutes(30);

// A version manifest as read. JSON readers keep only a number's value, but
// the dialog writes 1 and 1.0 differently, so the reader also notes which
// numbers were written as integers ("version", "description/0", ... for the
// notes the dialog shows).
struct Manifest {
    QJsonObject object;
    QSet<QString> integerLiterals;
};

// What the update dialog shows for a manifest.
struct UpdateOffer {
    QString versionText;                     // the text of `version`
    QStringList notes;                       // one per `description` element, within the limits
    bool newer = false;                      // "Update" is offered
    std::optional<QString> windowsFileName;  // when `windows_file_name` is a string
};

// A manifest answer read through: the offer or why there is none, and the
// manifest's text form for the debug log (empty when it is not JSON).
struct ManifestReading {
    std::expected<UpdateOffer, QString> offer;
    QString text;
};

// The body as text, by the charset the Content-Type names; Latin-1 when it
// names none or one that is not known.
QString decodeBody(const QByteArray& body, const QByteArray& contentType);

// The text read as JSON; the top level must be an object, and a `version`
// written as a number must be at most kMaxVersionLength characters long and
// finite. Linear in the text's length.
std::expected<Manifest, QString> parseManifest(const QString& text);

// The offer a manifest makes; fails when `version` is not a finite number,
// `description` is not an array or `windows_file_name` is a name
// installerFileName() refuses. Reads only the notes it shows.
std::expected<UpdateOffer, QString> readOffer(const Manifest& manifest);

// decodeBody(), parseManifest() and readOffer() in one: the work of a worker
// thread, so that it also frees the manifest there.
ManifestReading readManifestAnswer(const QByteArray& body, const QByteArray& contentType);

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
// A size for a message: "1000 bytes", "800.5 MiB", "512 MiB", "1 GiB".
QString sizeText(qint64 bytes);

}  // namespace korvane::update
