/*
 * Lets callers ask the native layer about files in Qt types only. Paths go down as wide strings
 * with the system's separators, and answers come back as Qt strings or this layer's own
 * FileIdentity.
 */
#include "platform/files.h"

#include <QDir>
#include <QFile>

#include "platform/native_services.h"

namespace korvane::platform {

namespace {

std::wstring nativePath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

}  // namespace

std::optional<QString> secretFileRefusal(const QFile& secret) {
    // `secret` must already be open: on POSIX an unopened file has handle -1, fstat() fails, and
    // the answer is "cannot be read".
    switch (native::secretFileAccess(nativePath(secret.fileName()), secret.handle())) {
        case native::SecretFileAccess::OwnerOnly:
            return std::nullopt;
        case native::SecretFileAccess::OthersMayRead:
            return QStringLiteral("may be read by other users; allow its owner only (%1)")
                .arg(QString::fromStdWString(native::ownerOnlyHint()));
        case native::SecretFileAccess::Unknown:
            break;
    }
    return QStringLiteral("cannot be read");
}

QString freeFilePath(const QString& folder, const QString& name, const QString& partnerSuffix) {
    // With partner suffix ".part", an existing "a.exe.part" is enough to turn "a.exe" into "a
    // (1).exe".
    return QDir::fromNativeSeparators(QString::fromStdWString(native::freeFilePath(
        nativePath(folder), name.toStdWString(), partnerSuffix.toStdWString())));
}

std::optional<FileIdentity> fileIdentity(const QString& path) {
    const auto identity = native::fileIdentity(nativePath(path));
    if (!identity) return std::nullopt;
    return FileIdentity{identity->volume, identity->file};
}

}  // namespace korvane::platform
