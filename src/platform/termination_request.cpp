#include "platform/termination_request.h"

#include <QCoreApplication>
#include <atomic>

#include "platform/platform.h"

namespace korvane::platform {

namespace {
std::atomic<bool> requested{false};
}  // namespace

bool terminationRequested() { return requested.load(); }

void quitOnTerminationRequest() {
    Platform::current().watchTerminationRequests([] {
        requested.store(true);
        // Queued: runs on the application's thread, also when its event loop
        // has not started yet.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
}

}  // namespace korvane::platform
