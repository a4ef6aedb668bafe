#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <type_traits>

namespace korvane::core {

// Continues `future` on the UI thread with fn(result) while `guard` lives.
// QFuture::then(context, ...) asserts in this Qt version when its context is
// destroyed before the future completes, which is what happens when a screen
// is left mid-read. So the continuation runs in the application's context and
// is skipped (yielding a default result) once the guard is gone.
template <typename T, typename Fn>
auto thenGuarded(QFuture<T> future, QObject* guard, Fn fn) {
    if constexpr (std::is_void_v<T>) {
        using R = std::invoke_result_t<Fn>;
        return future.then(qApp, [g = QPointer<QObject>(guard), fn = std::move(fn)]() mutable -> R {
            if (!g) return R();
            return fn();
        });
    } else {
        using R = std::invoke_result_t<Fn, const T&>;
        return future.then(
            qApp, [g = QPointer<QObject>(guard), fn = std::move(fn)](const T& v) mutable -> R {
                if (!g) return R();
                return fn(v);
            });
    }
}

}  // namespace korvane::core
