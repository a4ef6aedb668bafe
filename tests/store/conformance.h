#pragma once

// One suite of store behaviour that every backend must pass. A backend joins
// it with INSTANTIATE_TEST_SUITE_P(<Name>, StoreConformance,
// ::testing::Values(BackendFactory{...}), backendFactoryName) in its own file.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QUuid>
#include <functional>
#include <memory>
#include <string>

#include "store/backend.h"
#include "store/store_instance.h"
#include "support/qt_printers.h"

namespace korvane::store {
// Readable GoogleTest output for stored values: kind and text.
inline void PrintTo(const Value& v, std::ostream* os) {
    *os << kindName(v.kind()).toStdString() << ' ' << v.displayText().toStdString();
}
}  // namespace korvane::store

namespace korvane::testing {

struct BackendFactory {
    std::string name;
    // A backend ready for use; called once per test.
    std::function<std::shared_ptr<store::Backend>()> make;
    // Whether whole numbers beyond +-(2^53 - 1) survive a round trip.
    bool int64Limits = true;
};

inline void PrintTo(const BackendFactory& f, std::ostream* os) { *os << f.name; }

inline std::string backendFactoryName(const ::testing::TestParamInfo<BackendFactory>& info) {
    return info.param.name;
}

// Runs the event loop until `future` finishes (the UI thread must keep
// turning: completions are delivered through it). Gives DEADLINE_EXCEEDED
// when it does not finish within `capMs`, CANCELLED when it was dropped.
// Same kind and same content, stricter than Value's ==: 1 and 1.0 differ,
// so do 0.0 and -0.0; NaN matches NaN; times match by instant.
bool identical(const store::Value& a, const store::Value& b);

template <typename T>
store::StoreResult<T> await(QFuture<store::StoreResult<T>> future, int capMs = 60000) {
    const QDeadlineTimer deadline(capMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!future.isFinished())
        return store::storeError(store::StatusCode::DeadlineExceeded,
                                 QStringLiteral("the test gave up waiting"));
    if (future.isCanceled() || future.resultCount() == 0)
        return store::storeError(store::StatusCode::Cancelled,
                                 QStringLiteral("the call finished without a result"));
    return future.result();
}

class StoreConformance : public ::testing::TestWithParam<BackendFactory> {
protected:
    void SetUp() override {
        m_backend = GetParam().make();
        ASSERT_TRUE(m_backend) << "the backend factory gave nothing";
        // A collection of its own per test, so runs against a shared server
        // never see each other's documents.
        m_collection =
            QStringLiteral("conformance_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    }
    void TearDown() override {
        store::Firestore::resetForTesting();
        m_backend.reset();
    }

    store::Backend& backend() { return *m_backend; }
    bool int64Limits() const { return GetParam().int64Limits; }

    // Shortcuts on the test's collection; a failed call fails the test.
    QString add(const store::Fields& fields) {
        const auto r = await(backend().add(m_collection, fields));
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text().toStdString());
        return r ? r->id : QString();
    }
    QList<store::DocumentData> ordered(const QString& field) {
        const auto r = await(backend().orderedRead(m_collection, field));
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text().toStdString());
        return r.value_or(QList<store::DocumentData>{});
    }
    QStringList equalIds(const QString& field, const store::Value& value) {
        const auto r = await(backend().equalityRead(m_collection, field, value));
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text().toStdString());
        QStringList ids;
        for (const auto& d : r.value_or(QList<store::DocumentData>{})) ids << d.id;
        ids.sort();
        return ids;
    }

    std::shared_ptr<store::Backend> m_backend;
    QString m_collection;
};

}  // namespace korvane::testing
