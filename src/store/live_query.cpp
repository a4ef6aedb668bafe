#include "store/live_query.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

namespace korvane::store {

namespace {

class FailedListen final : public ListenHandle {
public:
    FailedListen(ListenCallbacks callbacks, StoreError error) : m_callbacks(std::move(callbacks)) {
        QMetaObject::invokeMethod(
            &m_context,
            [this, error = std::move(error)] {
                if (m_callbacks.status) m_callbacks.status({ListenStatus::State::Failed, error});
            },
            Qt::QueuedConnection);
    }

private:
    ListenCallbacks m_callbacks;
    QObject m_context;  // queued calls go with it
};

}  // namespace

Listening failedListen(ListenCallbacks callbacks, StoreError error) {
    return std::make_unique<FailedListen>(std::move(callbacks), std::move(error));
}

}  // namespace korvane::store
