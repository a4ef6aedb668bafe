#include "platform/termination_request.h"

#include <QCoreApplication>

#include "platform/platform.h"

namespace korvane::platform {

void quitOnTerminationRequest() {
    Platform::current().watchTerminationRequests([] {
        // Queued: runs on the application's thread, also when its event loop
        // has not started yet.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
}

}  // namespace korvane::platform
