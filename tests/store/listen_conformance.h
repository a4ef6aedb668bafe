#pragma once

// The live query's behaviour, which every backend must show. The cases are in
// listen_conformance_tests.cpp: an executable adds that file to its sources
// and joins with
//   INSTANTIATE_TEST_SUITE_P(<Name>, ListenConformance,
//                            ::testing::Values(ListenBackendFactory{...}),
//                            listenFactoryName);

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "conformance.h"
#include "store/backend.h"
#include "store/live_query.h"

namespace korvane::testing {

struct ListenBackendFactory {
    std::string name;
    // Called once at the start of each test, before make(): picks the store
    // the test's handles share. May be empty when every handle reaches the
    // same server anyway.
    std::function<void()> freshStore;
    // Another handle on the test's store at each call: what one handle
    // writes, a listen started on another must see.
    std::function<std::shared_ptr<store::Backend>()> make;
    // How long the tests wait for something that must arrive before they give
    // up: a cap on a hung test, not a speed goal.
    int capMs = 30000;
};

inline void PrintTo(const ListenBackendFactory& f, std::ostream* os) { *os << f.name; }

inline std::string listenFactoryName(const ::testing::TestParamInfo<ListenBackendFactory>& info) {
    return info.param.name;
}

// Receives one live query's calls and keeps the set they describe. Every call
// is checked against the callbacks' contract as it comes (thread, snapshot
// first and once, changes that fit the set as known); what broke it is listed
// in faults().
class ListenRecorder {
public:
    struct Log {
        QThread* home = QThread::currentThread();
        int snapshots = 0;
        int changeCalls = 0;
        int calls = 0;  // of any kind
        QList<store::DocumentData> snapshot;
        QHash<QString, store::DocumentData> set;  // as the calls describe it
        QList<store::DocumentChange> changes;     // every change, in order
        QList<store::ListenStatus> statuses;
        QStringList faults;
    };

    explicit ListenRecorder(QString field) : m_field(std::move(field)) {}

    store::ListenCallbacks callbacks() {
        auto log = m_log;
        store::ListenCallbacks c;
        c.snapshot = [log](QList<store::DocumentData> documents) {
            ++log->calls;
            if (QThread::currentThread() != log->home)
                log->faults << QStringLiteral("snapshot came on another thread");
            if (++log->snapshots > 1) log->faults << QStringLiteral("a second snapshot came");
            for (const auto& d : documents) {
                if (log->set.contains(d.id))
                    log->faults << QStringLiteral("snapshot holds %1 twice").arg(d.id);
                log->set.insert(d.id, d);
            }
            log->snapshot = std::move(documents);
        };
        c.changes = [log](QList<store::DocumentChange> changes) {
            ++log->calls;
            ++log->changeCalls;
            if (QThread::currentThread() != log->home)
                log->faults << QStringLiteral("changes came on another thread");
            if (log->snapshots == 0) log->faults << QStringLiteral("changes before the snapshot");
            if (changes.isEmpty()) log->faults << QStringLiteral("an empty list of changes came");
            using Kind = store::DocumentChange::Kind;
            for (const auto& ch : changes) {
                const QString& id = ch.document.id;
                const bool known = log->set.contains(id);
                switch (ch.kind) {
                    case Kind::Added:
                        if (known) log->faults << QStringLiteral("%1 added twice").arg(id);
                        log->set.insert(id, ch.document);
                        break;
                    case Kind::Changed:
                        if (!known) log->faults << QStringLiteral("%1 changed, not held").arg(id);
                        log->set.insert(id, ch.document);
                        break;
                    case Kind::Removed:
                        if (!known) log->faults << QStringLiteral("%1 removed, not held").arg(id);
                        log->set.remove(id);
                        break;
                }
                log->changes.append(ch);
            }
        };
        c.status = [log](const store::ListenStatus& status) {
            ++log->calls;
            if (QThread::currentThread() != log->home)
                log->faults << QStringLiteral("status came on another thread");
            log->statuses.append(status);
        };
        return c;
    }

    const Log& log() const { return *m_log; }
    QStringList faults() const { return m_log->faults; }
    bool hasSnapshot() const { return m_log->snapshots > 0; }

    // The ids of the set as the calls describe it, in the query's order: by
    // the field's value in the store's order, ties by id.
    QStringList orderedIds() const {
        QList<const store::DocumentData*> docs;
        for (const auto& d : m_log->set) docs.append(&d);
        std::sort(docs.begin(), docs.end(), [this](const auto* a, const auto* b) {
            const auto c = store::compareValues(a->fields.value(m_field), b->fields.value(m_field));
            return c != 0 ? c < 0 : a->id < b->id;
        });
        QStringList ids;
        for (const auto* d : docs) ids << d->id;
        return ids;
    }

    // The last change told for `id`, if any.
    std::optional<store::DocumentChange> lastChangeOf(const QString& id) const {
        for (auto it = m_log->changes.crbegin(); it != m_log->changes.crend(); ++it)
            if (it->document.id == id) return *it;
        return std::nullopt;
    }

private:
    QString m_field;
    std::shared_ptr<Log> m_log = std::make_shared<Log>();
};

class ListenConformance : public ::testing::TestWithParam<ListenBackendFactory> {
protected:
    void SetUp() override {
        if (GetParam().freshStore) GetParam().freshStore();
        m_backend = GetParam().make();
        ASSERT_TRUE(m_backend) << "the backend factory gave nothing";
        // A collection of its own per test, so runs against a shared server
        // never see each other's documents.
        m_collection =
            QStringLiteral("listen_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    }
    void TearDown() override {
        // Queries end before the handles they run on.
        m_listenings.clear();
        m_recorders.clear();
        m_others.clear();
        m_backend.reset();
    }

    store::Backend& backend() { return *m_backend; }
    int capMs() const { return GetParam().capMs; }

    // Another handle on the same store, kept until the test ends.
    store::Backend& other() {
        m_others.push_back(GetParam().make());
        EXPECT_TRUE(m_others.back()) << "the backend factory gave nothing";
        return *m_others.back();
    }

    // Starts a live query on `on` (the test's backend by default) of the
    // test's collection; the recorder lives until the test ends, the query
    // until its Listening is let go of (the test keeps it otherwise).
    ListenRecorder& listen(const QString& field, store::Backend* on = nullptr,
                           store::Listening* handle = nullptr) {
        m_recorders.push_back(std::make_unique<ListenRecorder>(field));
        auto& recorder = *m_recorders.back();
        auto l = (on ? on : m_backend.get())->listen(m_collection, field, recorder.callbacks());
        EXPECT_TRUE(l) << "listen gave no handle";
        if (handle)
            *handle = std::move(l);
        else
            m_listenings.push_back(std::move(l));
        return recorder;
    }

    // Runs the event loop until `done` holds or the cap passes.
    bool waitFor(const std::function<bool()>& done) const {
        const QDeadlineTimer deadline(capMs());
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    // Waits for the query's first set; gives up early when it stopped for good.
    bool waitForSnapshot(const ListenRecorder& rec) const {
        const auto failed = [&rec] {
            const auto& st = rec.log().statuses;
            return !st.isEmpty() && st.back().state == store::ListenStatus::State::Failed;
        };
        waitFor([&] { return rec.hasSnapshot() || failed(); });
        if (!rec.hasSnapshot() && failed() && rec.log().statuses.back().reason)
            ADD_FAILURE() << "the listen failed: "
                          << rec.log().statuses.back().reason->text().toStdString();
        return rec.hasSnapshot();
    }

    // Shortcuts on the test's collection; a failed call fails the test.
    void create(store::Backend& on, const QString& id, const store::Fields& fields) {
        const auto r = await(on.create(m_collection, id, fields), capMs());
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text().toStdString());
    }
    void update(store::Backend& on, const QString& id, const store::Fields& fields) {
        const auto r = await(on.update(m_collection, id, fields), capMs());
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text().toStdString());
    }
    void remove(store::Backend& on, const QString& id) {
        const auto r = await(on.remove(m_collection, id), capMs());
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text().toStdString());
    }
    QStringList orderedIds(store::Backend& on, const QString& field) {
        const auto r = await(on.orderedRead(m_collection, field), capMs());
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text().toStdString());
        QStringList ids;
        for (const auto& d : r.value_or(QList<store::DocumentData>{})) ids << d.id;
        return ids;
    }

    std::shared_ptr<store::Backend> m_backend;
    QString m_collection;

private:
    std::vector<std::shared_ptr<store::Backend>> m_others;
    std::vector<std::unique_ptr<ListenRecorder>> m_recorders;
    std::vector<store::Listening> m_listenings;
};

}  // namespace korvane::testing
