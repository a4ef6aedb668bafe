#include "core/release_on_worker.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvane::core {

void returnFreedMemory() {
#if defined(__GLIBC__)
    static std::atomic_flag running;
    if (running.test_and_set()) return;
    malloc_trim(0);
    running.clear();
#endif
}

}  // namespace korvane::core
