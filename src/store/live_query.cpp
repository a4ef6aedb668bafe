#include "store/live_query.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

namespace korvane::store {

namespace {

class UnservedListen final : public ListenHandle {
public:
    explicit UnservedListen(ListenCallbacks callbacks) : m_callbacks(std::move(callbacks)) {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                if (m_callbacks.status)
                    m_callbacks.status(
                        {ListenStatus::State::Failed,
                         StoreError{StatusCode::Unimplemented,
                                    QStringLiteral("this store cannot follow a list live"), true}});
            },
            Qt::QueuedConnection);
    }

private:
    ListenCallbacks m_callbacks;
    QObject m_context;  // queued calls go with it
};

}  // namespace

Listening unservedListen(ListenCallbacks callbacks) {
    return std::make_unique<UnservedListen>(std::move(callbacks));
}

}  // namespace korvane::store
