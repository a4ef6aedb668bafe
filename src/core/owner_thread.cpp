#include "core/owner_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <mutex>

namespace korvane::core {

struct OwnerThreadDeleter::Home {
    std::mutex mutex;
    QObject* receiver = nullptr;  // null once the owner's event loop is gone
};

namespace {

// A delete handed to the owner thread. Qt frees an event on its receiver's
// thread whether it is delivered or dropped with the receiver, so the delete
// happens there either way.
class DisposalEvent final : public QEvent {
public:
    static QEvent::Type kind() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    explicit DisposalEvent(std::unique_ptr<OwnerThreadDeleter::Disposal> held)
        : QEvent(kind()), m_held(std::move(held)) {}
    void dispose() { m_held.reset(); }

private:
    std::unique_ptr<OwnerThreadDeleter::Disposal> m_held;
};

// Receives the delete on the owner thread. Ends once it has, or with the
// application (or its own thread), and then drops, and so runs, a delete
// still queued.
class Receiver final : public QObject {
public:
    explicit Receiver(std::shared_ptr<OwnerThreadDeleter::Home> home) : m_home(std::move(home)) {}
    ~Receiver() override {
        std::lock_guard lock(m_home->mutex);
        m_home->receiver = nullptr;
    }
    bool event(QEvent* e) override {
        if (e->type() != DisposalEvent::kind()) return QObject::event(e);
        static_cast<DisposalEvent*>(e)->dispose();
        deleteLater();
        return true;
    }

private:
    const std::shared_ptr<OwnerThreadDeleter::Home> m_home;
};

}  // namespace

OwnerThreadDeleter::OwnerThreadDeleter()
    : m_owner(QThread::currentThread()), m_home(std::make_shared<Home>()) {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    auto* receiver = new Receiver(m_home);
    m_home->receiver = receiver;
    if (app->thread() == m_owner)
        receiver->setParent(app);
    else  // a thread's deferred deletes run once it has finished
        QObject::connect(m_owner, &QThread::finished, receiver, &QObject::deleteLater);
}

void OwnerThreadDeleter::dispose(std::unique_ptr<Disposal> held) const {
    std::unique_lock lock(m_home->mutex);
    if (QThread::currentThread() == m_owner) {
        QObject* unused = std::exchange(m_home->receiver, nullptr);
        lock.unlock();
        held.reset();
        delete unused;
        return;
    }
    if (!m_home->receiver) {
        // The owner's loop is gone: nothing there can reach the object any more.
        lock.unlock();
        held.reset();
        return;
    }
    // Under the lock, so the receiver cannot end before the event is queued;
    // ending it afterwards frees the event, and so deletes, on its thread.
    QCoreApplication::postEvent(m_home->receiver, new DisposalEvent(std::move(held)));
}

}  // namespace korvane::core
