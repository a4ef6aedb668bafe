#pragma once

#include <thread>

namespace korvane::ui {

// Reads the system's font configuration on a thread of its own. The first
// text laid out would otherwise spend several milliseconds of the start on
// the UI thread reading it; begun first thing in main(), it is read while
// Qt starts. wait() before the first use of a font (the theme's fonts), so
// the UI thread does not read it a second time. Where the system has no
// such configuration to read ahead, this does nothing.
class FontConfigurationLoad {
public:
    FontConfigurationLoad();
    ~FontConfigurationLoad() { wait(); }
    FontConfigurationLoad(const FontConfigurationLoad&) = delete;
    FontConfigurationLoad& operator=(const FontConfigurationLoad&) = delete;

    void wait() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
};

}  // namespace korvane::ui
