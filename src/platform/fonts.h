#pragma once

#include <thread>

namespace korvane::platform {

// Starts reading the system's font configuration on a thread of its own,
// where Qt's font database reads one that takes a while (fontconfig); join
// the thread before the first font is used. Elsewhere nothing is started and
// the thread returned is not joinable.
std::thread startFontConfigurationLoad();

}  // namespace korvane::platform
