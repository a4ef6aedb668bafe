#pragma once

#include "platform/platform.h"

namespace korvane::platform {

// What every system answers the same way, through Qt; each system's class
// (platform_posix.cpp, platform_windows.cpp) adds its own calls.
class SystemPlatform : public Platform {
public:
    std::expected<QString, QString> documentsFolder() const override;
    std::optional<qint64> freeBytes(const QString& folder) const override;
};

}  // namespace korvane::platform
