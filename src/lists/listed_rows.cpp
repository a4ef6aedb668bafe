#include "lists/listed_rows.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalBlocker>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <numeric>

#include "core/release_on_worker.h"
#include "lists/document_row.h"
#include "store/display_row.h"

namespace korvane::lists {

using store::DocumentChange;
using store::DocumentData;
using store::ListenStatus;

// A live query's first set as rows, built on a worker.
struct ListedRows::Set {
    std::shared_ptr<core::SearchableRows> rows;
    QList<Place> places;
    QHash<QString, store::Value> keyOf;
};

namespace {

// Ascending by key then id, or that order reversed.
bool before(bool descending, const store::Value& key, const QString& id,
            const store::Value& otherKey, const QString& otherId) {
    const auto order = store::compareValues(key, otherKey);
    if (order != 0) return descending ? order > 0 : order < 0;
    return descending ? otherId < id : id < otherId;
}

// The rows of documents as a store that makes them would give them.
store::ListedSet listedOf(const QList<DocumentData>& documents, const QStringList& keys,
                          const QString& orderKey) {
    store::ListedSet listed;
    listed.ids.reserve(documents.size());
    listed.updateTimes.reserve(documents.size());
    listed.orderValues.reserve(documents.size());
    listed.rows.reserve(documents.size());
    store::DisplayTexts texts;
    for (const auto& document : documents) {
        listed.ids.append(document.id);
        listed.updateTimes.append(document.updateTime);
        listed.orderValues.append(document.fields.value(orderKey));
        listed.rows.append(store::displayRow(document.fields, keys, &texts));
    }
    return listed;
}

}  // namespace

// The set comes ascending: taken from its end when the rows go the other
// way; one in neither order is put in order.
std::shared_ptr<ListedRows::Set> ListedRows::setOf(const core::Row& header, store::ListedSet listed,
                                                   bool descending, const AdjustRow& adjust) {
    const qsizetype count = listed.ids.size();
    const auto inOrder = [&listed](bool downwards) {
        return [&listed, downwards](qsizetype a, qsizetype b) {
            return before(downwards, listed.orderValues.at(a), listed.ids.at(a),
                          listed.orderValues.at(b), listed.ids.at(b));
        };
    };
    // Whether the indices 0..count-1 in turn are in `downwards` order.
    const auto sorted = [count, &inOrder](bool downwards) {
        const auto precedes = inOrder(downwards);
        for (qsizetype i = 1; i < count; ++i)
            if (precedes(i, i - 1)) return false;
        return true;
    };
    QList<qsizetype> order;
    bool reversed = false;
    if (!sorted(descending)) {
        if (descending && sorted(false)) {
            reversed = true;
        } else {
            order.resize(count);
            std::iota(order.begin(), order.end(), qsizetype(0));
            std::stable_sort(order.begin(), order.end(), inOrder(descending));
        }
    }
    const auto at = [&order, reversed, count](qsizetype i) {
        if (reversed) return count - 1 - i;
        return order.isEmpty() ? i : order.at(i);
    };
    auto set = std::make_shared<Set>();
    // The look-up by id is made on another worker meanwhile: for a million
    // documents it takes about as long as the rest.
    const store::ListedSet& read = listed;
    QFuture<void> keyed = QtConcurrent::run([&read, &keyOf = set->keyOf] {
        keyOf.reserve(read.ids.size());
        for (qsizetype i = 0; i < read.ids.size(); ++i)
            keyOf.insert(read.ids.at(i), read.orderValues.at(i));
    });
    set->places.reserve(count + 1);
    set->places.append(Place{});
    QList<core::Row> rows;
    rows.reserve(count + 1);
    rows.append(header);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype from = at(i);
        set->places.append({listed.orderValues.at(from), listed.ids.at(from)});
        rows.append(std::move(listed.rows[from]));
        if (adjust) adjust(rows.last());
    }
    set->rows = std::make_shared<core::SearchableRows>(std::move(rows));
    keyed.waitForFinished();
    listed = {};
    return set;
}

ListedRows::ListedRows(core::Row header, QStringList keys, QString orderKey, QObject* parent)
    : QObject(parent),
      m_header(std::move(header)),
      m_keys(std::move(keys)),
      m_orderKey(std::move(orderKey)) {}

ListedRows::~ListedRows() {
    m_listening.reset();
    core::releaseOnWorker(std::move(m_rows));
    core::releaseOnWorker(std::move(m_places));
    core::releaseOnWorker(std::move(m_keyOf));
    core::releaseOnWorker(std::move(m_early));
}

void ListedRows::follow(Listener listen) {
    const quint64 generation = ++m_generation;
    // The old query's calls stop here; its set may still be building, and
    // is dropped when it lands.
    m_listening.reset();
    core::releaseOnWorker(std::exchange(m_early, {}));
    m_awaitingSet = true;
    const QPointer<ListedRows> self(this);
    store::ListenCallbacks callbacks;
    // Rows, search texts and places for 100,000 documents take longer than a
    // frame: a worker makes them, and lets go of what the store gave.
    const auto build = [self, generation, header = m_header, descending = m_descending,
                        adjust = m_adjust](auto make) {
        QThreadPool::globalInstance()->start(
            [self, generation, header, descending, adjust, make = std::move(make)]() mutable {
                auto set = setOf(header, make(), descending, adjust);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, generation, set = std::move(set)]() mutable {
                        if (self)
                            self->land(generation, std::move(set));
                        else
                            core::releaseOnWorker(std::move(set));
                    },
                    Qt::QueuedConnection);
            });
    };
    // A store that can hands over the set as rows already.
    callbacks.rowKeys = m_keys;
    callbacks.rows = [self, generation, build](store::ListedSet listed) {
        if (!self || self->m_generation != generation)
            return core::releaseOnWorker(std::move(listed));
        build([listed = std::move(listed)]() mutable { return std::move(listed); });
    };
    callbacks.snapshot = [self, generation, build](QList<DocumentData> documents) {
        if (!self || self->m_generation != generation)
            return core::releaseOnWorker(std::move(documents));
        build([documents = std::move(documents), keys = self->m_keys,
               orderKey = self->m_orderKey]() mutable {
            auto listed = listedOf(documents, keys, orderKey);
            documents = {};
            return listed;
        });
    };
    callbacks.changes = [self, generation](QList<DocumentChange> changes) {
        if (!self || self->m_generation != generation) return;
        if (self->m_awaitingSet) {
            self->m_early.append(std::move(changes));
            return;
        }
        self->apply(changes);
        core::releaseOnWorker(std::move(changes));
    };
    callbacks.status = [self, generation](const ListenStatus& status) {
        if (self) self->onStatus(generation, status);
    };
    m_listening = listen(std::move(callbacks));
}

void ListedRows::land(quint64 generation, std::shared_ptr<Set> set) {
    if (generation != m_generation || !m_awaitingSet) {
        core::releaseOnWorker(std::move(set));
        return;
    }
    m_awaitingSet = false;
    auto previousRows = std::exchange(m_rows, std::move(set->rows));
    auto previousPlaces = std::exchange(m_places, std::move(set->places));
    auto previousKeys = std::exchange(m_keyOf, std::move(set->keyOf));
    m_failure.reset();
    m_link = ListenStatus::State::Connected;
    m_linkFailure.reset();
    m_kept = m_rows->matching(m_searchText);
    {
        // Told as a whole below, with the set.
        const QSignalBlocker quiet(this);
        for (const auto& changes : std::as_const(m_early)) apply(changes);
    }
    core::releaseOnWorker(std::exchange(m_early, {}));
    // The table lets go of the previous rows while showing these; the last
    // reference is dropped on a worker.
    emit rowsChanged();
    emit linkChanged();
    core::releaseOnWorker(std::move(previousRows));
    core::releaseOnWorker(std::move(previousPlaces));
    core::releaseOnWorker(std::move(previousKeys));
    core::releaseOnWorker(std::move(set));
}

void ListedRows::onStatus(quint64 generation, const ListenStatus& status) {
    if (generation != m_generation) return;
    const bool up = status.state == ListenStatus::State::Connected;
    if (!hasRows()) {
        // Nothing to keep: the list says why it waits.
        if (up) return;  // the set follows
        m_link = status.state;
        m_linkFailure = status.reason;
        m_failure = status.reason ? status.reason
                                  : store::StoreError{store::StatusCode::Unavailable,
                                                      QStringLiteral("not connected")};
        emit rowsChanged();
        emit linkChanged();
        return;
    }
    if (up) {
        m_link = status.state;
        m_linkFailure.reset();
    } else {
        if (m_link == ListenStatus::State::Connected) m_currentAsOf = QDateTime::currentDateTime();
        m_link = status.state;
        m_linkFailure = status.reason ? status.reason
                                      : store::StoreError{store::StatusCode::Unavailable,
                                                          QStringLiteral("not connected")};
    }
    emit linkChanged();
}

void ListedRows::setSearchText(const QString& text) {
    if (m_rows) {
        // A longer text keeps a subset of what the shorter one kept.
        if (text.startsWith(m_searchText))
            m_rows->narrow(m_kept, text);
        else
            core::releaseOnWorker(std::exchange(m_kept, m_rows->matching(text)));
    }
    m_searchText = text;
    m_needle = text.toLower();
    emit rowsChanged();
}

core::ListState ListedRows::state() const {
    if (hasRows()) return core::ListState::Rows;
    return m_failure ? core::ListState::Failed : core::ListState::Loading;
}

QList<core::Row> ListedRows::visibleRows() const {
    if (!hasRows()) return {};
    const auto& rows = m_rows->rows();
    // Kept positions are distinct: as many as there are rows means all of
    // them, which share the held list instead of copying 100,000 rows.
    if (m_kept.size() == rows.size()) return rows;
    QList<core::Row> visible;
    visible.reserve(m_kept.size());
    for (const qsizetype i : m_kept) visible.append(rows.at(i));
    return visible;
}

void ListedRows::apply(const QList<DocumentChange>& changes) {
    for (const auto& change : changes) applyOne(change);
}

void ListedRows::applyOne(const DocumentChange& change) {
    const DocumentData& document = change.document;
    const auto known = m_keyOf.constFind(document.id);
    const qsizetype at = known == m_keyOf.cend() ? -1 : positionOf({*known, document.id});
    // A document without the order key is not in the set, whatever the change says.
    const bool stays =
        change.kind != DocumentChange::Kind::Removed && document.fields.contains(m_orderKey);
    if (!stays) {
        if (at >= 0) removeAt(at);
        return;
    }
    Place place{document.fields.value(m_orderKey), document.id};
    core::Row row = rowOf(document.fields);
    if (at >= 0 && store::compareValues(place.key, m_places.at(at).key) == 0) {
        replaceAt(at, std::move(row));
        return;
    }
    if (at >= 0) removeAt(at);
    const qsizetype position = positionOf(place);
    insertAt(position, std::move(place), std::move(row));
}

core::Row ListedRows::rowOf(const store::Fields& fields) const {
    core::Row row = documentRow(fields, m_keys);
    if (m_adjust) m_adjust(row);
    return row;
}

qsizetype ListedRows::positionOf(const Place& place) const {
    const auto found =
        std::lower_bound(m_places.cbegin() + 1, m_places.cend(), place,
                         [descending = m_descending](const Place& a, const Place& b) {
                             return before(descending, a.key, a.id, b.key, b.id);
                         });
    return found - m_places.cbegin();
}

void ListedRows::insertAt(qsizetype position, Place place, core::Row row) {
    m_keyOf.insert(place.id, place.key);
    m_places.insert(position, std::move(place));
    m_rows->insert(position, std::move(row));
    auto shown = std::lower_bound(m_kept.begin(), m_kept.end(), position);
    for (auto it = shown; it != m_kept.end(); ++it) ++*it;
    if (!m_rows->holds(position, m_needle)) return;
    const qsizetype at = shown - m_kept.begin();
    m_kept.insert(at, position);
    emit rowInserted(int(at));
}

void ListedRows::removeAt(qsizetype position) {
    m_keyOf.remove(m_places.at(position).id);
    m_places.remove(position);
    m_rows->remove(position);
    auto shown = std::lower_bound(m_kept.begin(), m_kept.end(), position);
    const bool wasShown = shown != m_kept.end() && *shown == position;
    const qsizetype at = shown - m_kept.begin();
    if (wasShown) shown = m_kept.erase(shown);
    for (auto it = shown; it != m_kept.end(); ++it) --*it;
    if (wasShown) emit rowRemoved(int(at));
}

void ListedRows::replaceAt(qsizetype position, core::Row row) {
    m_rows->replace(position, std::move(row));
    auto shown = std::lower_bound(m_kept.begin(), m_kept.end(), position);
    const bool wasShown = shown != m_kept.end() && *shown == position;
    const bool isShown = m_rows->holds(position, m_needle);
    const qsizetype at = shown - m_kept.begin();
    if (wasShown && isShown) {
        emit rowUpdated(int(at));
    } else if (wasShown) {
        m_kept.erase(shown);
        emit rowRemoved(int(at));
    } else if (isShown) {
        m_kept.insert(at, position);
        emit rowInserted(int(at));
    }
}

}  // namespace korvane::lists
