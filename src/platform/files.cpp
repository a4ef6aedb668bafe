#include "platform/files.h"

#include <QDir>
#include <QFile>

#include "platform/platform.h"

namespace korvane::platform {

std::optional<QString> secretFileRefusal(const QFile& secret) {
    Platform& platform = Platform::current();
    switch (platform.secretFileAccess(secret)) {
        case SecretFileAccess::OwnerOnly:
            return std::nullopt;
        case SecretFileAccess::OthersMayRead:
            return QStringLiteral("may be read by other users; allow its owner only (%1)")
                .arg(platform.ownerOnlyHint());
        case SecretFileAccess::Unknown:
            break;
    }
    return QStringLiteral("cannot be read");
}

QString freeFilePath(const QString& folder, const QString& name, const QString& partnerSuffix) {
    const Platform& platform = Platform::current();
    // "setup.exe" -> "setup" and ".exe"; a leading dot starts no suffix.
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool split = dot > 0;
    const QString base = split ? name.left(dot) : name;
    const QString suffix = split ? name.mid(dot) : QString();
    const QDir dir(QDir::fromNativeSeparators(folder));
    QString candidate = name;
    for (unsigned n = 1;; ++n) {
        const QString path = dir.filePath(candidate);
        if (!platform.pathTaken(path) && !platform.pathTaken(path + partnerSuffix)) return path;
        candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
    }
}

std::optional<FileIdentity> fileIdentity(const QString& path) {
    return Platform::current().fileIdentity(path);
}

}  // namespace korvane::platform
