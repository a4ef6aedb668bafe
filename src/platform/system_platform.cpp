#include "platform/system_platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace korvane::platform {

std::expected<QString, QString> SystemPlatform::documentsFolder() const {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) return std::unexpected(QStringLiteral("no Documents folder is known"));
    if (!QFileInfo(folder).isDir())
        return std::unexpected(QStringLiteral("the Documents folder %1 does not exist")
                                   .arg(QDir::toNativeSeparators(folder)));
    return folder;
}

std::optional<qint64> SystemPlatform::freeBytes(const QString& folder) const {
    const QStorageInfo disk(folder);
    if (!disk.isValid() || !disk.isReady()) return std::nullopt;
    const qint64 available = disk.bytesAvailable();
    if (available < 0) return std::nullopt;
    return available;
}

namespace {

Platform*& replacement() {
    static Platform* platform = nullptr;
    return platform;
}

}  // namespace

Platform& Platform::current() {
    if (Platform* p = replacement()) return *p;
    return system();
}

void Platform::setCurrent(Platform* platform) { replacement() = platform; }

}  // namespace korvane::platform
