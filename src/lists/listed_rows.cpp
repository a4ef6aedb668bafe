#include "lists/listed_rows.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalBlocker>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <numeric>

#include "core/in_slices.h"
#include "core/release_on_worker.h"
#include "store/display_row.h"
#include "store/order_key.h"

namespace korvane::lists {

using store::DocumentChange;
using store::DocumentData;
using store::ListenStatus;

namespace {

// The texts of a document's row: its id, the order key of `orderKey`'s
// value, and the display texts of `keys`, finished by `adjust`.
core::EntryTexts textsOf(const DocumentData& document, const QStringList& keys,
                         const QString& orderKey, const ListedRows::AdjustRow& adjust,
                         store::DisplayTexts* texts) {
    core::Row row = store::displayRow(document.fields, keys, texts);
    if (adjust) adjust(row);
    return core::EntryTexts::of(document.id.toUtf8(),
                                store::orderKey(document.fields.value(orderKey)), row);
}

// The rows of documents as a store that makes them would give them.
store::ListedSet listedOf(const QList<DocumentData>& documents, const QStringList& keys,
                          const QString& orderKey, const ListedRows::AdjustRow& adjust) {
    store::ListedSet listed;
    listed.rows.reserve(documents.size());
    listed.updateTimes.reserve(documents.size());
    store::DisplayTexts texts;
    for (const auto& document : documents) {
        listed.rows.append(listed.block.add(textsOf(document, keys, orderKey, adjust, &texts)));
        listed.updateTimes.append(document.updateTime);
    }
    return listed;
}

}  // namespace

// The set comes ascending: taken from its end when the rows go the other
// way; one in neither order is put in order.
std::shared_ptr<ListedRows::Set> ListedRows::setOf(const core::Row& header, store::ListedSet listed,
                                                   bool descending) {
    const core::RowBlock& block = listed.block;
    const qsizetype count = listed.rows.size();
    const auto inOrder = [&block, &listed](bool downwards) {
        return [&block, &listed, downwards](qsizetype a, qsizetype b) {
            const auto x = listed.rows.at(a), y = listed.rows.at(b);
            return core::rowBefore(downwards, block.key(x), block.id(x), block.key(y), block.id(y));
        };
    };
    // Whether the indices 0..count-1 in turn are in `downwards` order,
    // looked at in slices side by side.
    const auto sorted = [count, &inOrder](bool downwards) {
        const auto precedes = inOrder(downwards);
        const auto slices = core::inSlices(
            count, qsizetype(1) << 15, [&precedes](qsizetype, qsizetype from, qsizetype to) {
                for (qsizetype i = std::max<qsizetype>(from, 1); i < to; ++i)
                    if (precedes(i, i - 1)) return false;
                return true;
            });
        return std::all_of(slices.cbegin(), slices.cend(), [](bool in) { return in; });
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
    QList<core::RowBlock::Handle> handles;
    QList<qint64> times;
    handles.reserve(count + 1);
    times.reserve(count + 1);
    handles.append(listed.block.add(core::EntryTexts::of({}, {}, header)));
    times.append(0);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype from = at(i);
        handles.append(listed.rows.at(from));
        times.append(listed.updateTimes.at(from));
    }
    return std::make_shared<Set>(std::move(listed.block), std::move(handles), std::move(times));
}

ListedRows::ListedRows(core::Row header, QStringList keys, QString orderKey, QObject* parent)
    : QObject(parent),
      m_header(std::move(header)),
      m_keys(std::move(keys)),
      m_orderKey(std::move(orderKey)) {}

ListedRows::~ListedRows() {
    m_listening.reset();
    core::releaseOnWorker(std::move(m_rows));
    core::releaseOnWorker(std::move(m_kept));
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
    const auto build = [self, generation, header = m_header, descending = m_descending](auto make) {
        QThreadPool::globalInstance()->start(
            [self, generation, header, descending, make = std::move(make)]() mutable {
                auto set = setOf(header, make(), descending);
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
    // A store that can hands over the set as rows already, unless each
    // row is to be finished, which needs its texts.
    if (!m_adjust) {
        callbacks.rowKeys = m_keys;
        callbacks.rows = [self, generation, build](store::ListedSet listed) {
            if (!self || self->m_generation != generation)
                return core::releaseOnWorker(std::move(listed));
            build([listed = std::make_shared<store::ListedSet>(std::move(listed))]() mutable {
                return std::move(*listed);
            });
        };
    }
    callbacks.snapshot = [self, generation, build](QList<DocumentData> documents) {
        if (!self || self->m_generation != generation)
            return core::releaseOnWorker(std::move(documents));
        build([documents = std::move(documents), keys = self->m_keys, orderKey = self->m_orderKey,
               adjust = self->m_adjust]() mutable {
            auto listed = listedOf(documents, keys, orderKey, adjust);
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
    auto previousRows = std::exchange(m_rows, std::move(set));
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
    core::compactWhenWasteful(m_rows);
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
    QList<core::Row> visible;
    visible.reserve(visibleCount());
    for (qsizetype i = 0; i < visibleCount(); ++i) visible.append(visibleRow(i));
    return visible;
}

std::optional<qsizetype> ListedRows::visiblePositionOf(const QByteArray& id) const {
    if (!hasRows()) return std::nullopt;
    const auto position =
        id.isEmpty() ? std::optional<qsizetype>(0) : m_rows->positionOf(id, 1, m_descending);
    if (!position) return std::nullopt;
    const auto shown = std::lower_bound(m_kept.cbegin(), m_kept.cend(), *position);
    if (shown == m_kept.cend() || *shown != *position) return std::nullopt;
    return shown - m_kept.cbegin();
}

core::RowBlock::Snapshot ListedRows::visibleSnapshot() const {
    if (!hasRows()) return {};
    return m_rows->snapshot(m_kept);
}

void ListedRows::apply(const QList<DocumentChange>& changes) {
    for (const auto& change : changes) applyOne(change);
    core::compactWhenWasteful(m_rows);
}

void ListedRows::applyOne(const DocumentChange& change) {
    const DocumentData& document = change.document;
    const QByteArray id = document.id.toUtf8();
    const auto at = m_rows->positionOf(id, 1, m_descending);
    // A document without the order key is not in the set, whatever the change says.
    const bool stays =
        change.kind != DocumentChange::Kind::Removed && document.fields.contains(m_orderKey);
    if (!stays) {
        if (at) removeAt(*at);
        return;
    }
    const core::EntryTexts texts = textsOf(document);
    if (at && m_rows->key(*at) == texts.part(1)) {
        replaceAt(*at, texts, document.updateTime);
        return;
    }
    if (at) removeAt(*at);
    insertAt(m_rows->lowerBound(1, texts.part(1), texts.part(0), m_descending), texts,
             document.updateTime);
}

core::EntryTexts ListedRows::textsOf(const DocumentData& document) const {
    return lists::textsOf(document, m_keys, m_orderKey, m_adjust, nullptr);
}

void ListedRows::insertAt(qsizetype position, const core::EntryTexts& texts, qint64 updateTime) {
    const auto stored = m_rows->store(texts);
    const bool isShown = m_rows->storedHolds(stored, m_needle);
    auto shown = std::lower_bound(m_kept.begin(), m_kept.end(), position);
    const qsizetype at = shown - m_kept.begin();
    if (isShown) emit rowAboutToBeInserted(int(at));
    m_rows->insertStored(position, stored, updateTime);
    for (auto it = shown; it != m_kept.end(); ++it) ++*it;
    if (!isShown) return;
    m_kept.insert(at, position);
    emit rowInserted(int(at));
}

void ListedRows::removeAt(qsizetype position) {
    auto shown = std::lower_bound(m_kept.begin(), m_kept.end(), position);
    const bool wasShown = shown != m_kept.end() && *shown == position;
    const qsizetype at = shown - m_kept.begin();
    if (wasShown) emit rowAboutToBeRemoved(int(at));
    m_rows->remove(position);
    if (wasShown) shown = m_kept.erase(shown);
    for (auto it = shown; it != m_kept.end(); ++it) --*it;
    if (wasShown) emit rowRemoved(int(at));
}

void ListedRows::replaceAt(qsizetype position, const core::EntryTexts& texts, qint64 updateTime) {
    const auto stored = m_rows->store(texts);
    const bool isShown = m_rows->storedHolds(stored, m_needle);
    auto shown = std::lower_bound(m_kept.begin(), m_kept.end(), position);
    const bool wasShown = shown != m_kept.end() && *shown == position;
    const qsizetype at = shown - m_kept.begin();
    if (wasShown && !isShown) emit rowAboutToBeRemoved(int(at));
    if (!wasShown && isShown) emit rowAboutToBeInserted(int(at));
    m_rows->replaceWithStored(position, stored, updateTime);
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
