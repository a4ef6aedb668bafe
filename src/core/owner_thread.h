#pragma once

#include <QThread>
#include <memory>
#include <utility>

namespace korvane::core {

// Deletes an object on the thread it was made on, whoever lets go of it
// last: an object holding QObjects, timers or a thread of its own that
// hands results to that thread must not end elsewhere. As a shared_ptr's
// deleter: deletes at once on the owner thread; from another thread, hands
// the delete to the owner's event loop. Once that loop is gone (the
// application has ended, or the owner thread has finished), the object is
// deleted on the thread that let go of it: nothing on the owner thread can
// reach it any more.
class OwnerThreadDeleter {
public:
    // Owned by the calling thread, which runs an event loop (or has no
    // application at all, and then deletes wherever it is let go of).
    OwnerThreadDeleter();

    QThread* owner() const { return m_owner; }

    template <typename T>
    void operator()(T* object) const {
        struct Held final : Disposal {
            explicit Held(T* o) : object(o) {}
            std::unique_ptr<T> object;
        };
        dispose(std::make_unique<Held>(object));
    }

    // Something whose destructor does the deleting.
    struct Disposal {
        virtual ~Disposal() = default;
    };
    struct Home;  // where deletes are handed to the owner thread

private:
    void dispose(std::unique_ptr<Disposal> held) const;

    QThread* m_owner;
    std::shared_ptr<Home> m_home;
};

// `object`, shared, deleted on the calling thread (see OwnerThreadDeleter).
template <typename T>
std::shared_ptr<T> ownedByThisThread(std::unique_ptr<T> object) {
    return std::shared_ptr<T>(object.release(), OwnerThreadDeleter());
}

}  // namespace korvane::core
