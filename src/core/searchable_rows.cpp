#include "core/searchable_rows.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <cstring>
#include <numeric>
#include <string_view>
#include <utility>

#include "core/in_slices.h"
#include "core/release_on_worker.h"

namespace korvane::core {

namespace {

// Below this many rows a scan takes well under a frame on one thread.
constexpr qsizetype kParallelScan = 1 << 16;

// Writes to `into` the positions among `count` (as `positionAt(k)` gives the
// k-th of them) whose rows `keeps`, in order, scanned in slices side by
// side when many, and says how many. Every slice writes from where its own
// items start, never past the item it reads, so `into` may be where the
// positions come from; the slices' results are then moved together.
template <typename PositionAt, typename Keeps>
qsizetype keepInto(qsizetype* into, qsizetype count, PositionAt positionAt, Keeps keeps) {
    const auto written =
        inSlices(count, kParallelScan, [&](qsizetype, qsizetype from, qsizetype to) {
            qsizetype* out = into + from;
            for (qsizetype k = from; k < to; ++k)
                if (const qsizetype i = positionAt(k); keeps(i)) *out++ = i;
            return std::pair{from, qsizetype(out - (into + from))};
        });
    qsizetype size = 0;
    for (const auto& [from, length] : written) {
        if (from != size)
            std::memmove(into + size, into + from, size_t(length) * sizeof(qsizetype));
        size += length;
    }
    return size;
}

// The same into a list made here: one of the largest size, let go of room
// it does not need when it keeps few.
template <typename PositionAt, typename Keeps>
QList<qsizetype> keptOf(qsizetype count, PositionAt positionAt, Keeps keeps) {
    QList<qsizetype> kept(count);
    kept.resize(keepInto(kept.data(), count, positionAt, keeps));
    if (kept.size() < count / 2) kept.squeeze();
    return kept;
}

}  // namespace

SearchableRows::SearchableRows(const QList<Row>& rows) {
    m_handles.reserve(rows.size());
    m_times.resize(rows.size());
    for (const Row& row : rows) m_handles.append(m_block.add(EntryTexts::of({}, {}, row)));
}

SearchableRows::SearchableRows(RowBlock block, QList<Handle> handles, QList<qint64> updateTimes)
    : m_block(std::move(block)), m_handles(std::move(handles)), m_times(std::move(updateTimes)) {
    m_times.resize(m_handles.size());
    m_ids = IdIndex::of(m_block, m_handles);
}

bool operator==(const SearchableRows::RowsView& view, const QList<Row>& rows) {
    if (view.size() != rows.size()) return false;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (view.at(i) != rows.at(i)) return false;
    return true;
}

void SearchableRows::insert(qsizetype at, const Row& row) {
    insert(at, EntryTexts::of({}, {}, row), 0);
}

void SearchableRows::replace(qsizetype at, const Row& row) {
    replace(at, EntryTexts::of({}, {}, row), 0);
}

void SearchableRows::insert(qsizetype at, const EntryTexts& texts, qint64 updateTime) {
    insertStored(at, store(texts), updateTime);
}

void SearchableRows::replace(qsizetype at, const EntryTexts& texts, qint64 updateTime) {
    replaceWithStored(at, store(texts), updateTime);
}

void SearchableRows::insertStored(qsizetype at, Handle stored, qint64 updateTime) {
    m_handles.insert(at, stored);
    m_times.insert(at, updateTime);
    if (!m_block.id(stored).isEmpty()) m_ids.put(m_block, stored);
}

void SearchableRows::replaceWithStored(qsizetype at, Handle stored, qint64 updateTime) {
    retire(at);
    m_handles[at] = stored;
    m_times[at] = updateTime;
    if (!m_block.id(stored).isEmpty()) m_ids.put(m_block, stored);
}

void SearchableRows::remove(qsizetype at) {
    retire(at);
    m_handles.remove(at);
    m_times.remove(at);
}

void SearchableRows::retire(qsizetype at) {
    const Handle old = m_handles.at(at);
    if (const QByteArrayView id = m_block.id(old); !id.isEmpty()) {
        // Its id may already name the row that replaces it.
        if (const auto found = m_ids.find(m_block, id); found && *found == old)
            m_ids.remove(m_block, id);
    }
    m_block.retire(old);
}

bool rowBefore(bool descending, QByteArrayView key, QByteArrayView id, QByteArrayView otherKey,
               QByteArrayView otherId) {
    int order = compareBytes(key, otherKey);
    if (order == 0) order = compareBytes(id, otherId);
    return descending ? order > 0 : order < 0;
}

qsizetype SearchableRows::lowerBound(qsizetype from, QByteArrayView key, QByteArrayView id,
                                     bool descending) const {
    qsizetype low = from, high = size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (rowBefore(descending, this->key(mid), this->id(mid), key, id))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

std::optional<qsizetype> SearchableRows::positionOf(QByteArrayView id, qsizetype from,
                                                    bool descending) const {
    const auto at = m_ids.find(m_block, id);
    if (!at) return std::nullopt;
    const qsizetype position = lowerBound(from, m_block.key(*at), id, descending);
    if (position < size() && m_handles.at(position) == *at) return position;
    return std::nullopt;
}

SearchableRows::Needle::Needle(const QString& lowered) : bytes(lowered.toUtf8()) {
    // UTF-8 has no form for half of a surrogate pair: such a text is in no row.
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        const QChar c = lowered.at(i);
        if (c.isHighSurrogate() && i + 1 < lowered.size() && lowered.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            possible = false;
    }
}

bool SearchableRows::holdsText(QByteArrayView text, const Needle& needle) {
    if (!needle.possible) return false;
    // Substrings of valid UTF-8 start and end on whole characters, so a
    // search of the bytes finds what a search of the characters does.
    return std::string_view(text.data(), size_t(text.size()))
               .find(std::string_view(needle.bytes.constData(), size_t(needle.bytes.size()))) !=
           std::string_view::npos;
}

void SearchableRows::narrow(QList<qsizetype>& kept, const QString& searchText) const {
    if (searchText.isEmpty()) return;
    const Needle needle(searchText.toLower());
    if (kept.size() < kParallelScan) {
        kept.removeIf([&](qsizetype i) { return !holds(i, needle); });
        return;
    }
    // In place: the list is this owner's alone.
    qsizetype* positions = kept.data();
    kept.resize(keepInto(
        positions, kept.size(), [positions](qsizetype k) { return positions[k]; },
        [&](qsizetype i) { return holds(i, needle); }));
}

QList<qsizetype> SearchableRows::matching(const QString& searchText,
                                          const QList<qsizetype>* within) const {
    QList<qsizetype> kept;
    if (searchText.isEmpty()) {
        if (within) return *within;
        kept.resize(size());
        std::iota(kept.begin(), kept.end(), qsizetype(0));
        return kept;
    }
    const Needle needle(searchText.toLower());
    const auto keeps = [&](qsizetype i) { return holds(i, needle); };
    if (within)
        return keptOf(
            within->size(), [within](qsizetype k) { return within->at(k); }, keeps);
    return keptOf(
        size(), [](qsizetype k) { return k; }, keeps);
}

RowBlock::Snapshot SearchableRows::snapshot(const QList<qsizetype>& positions) const {
    QList<Handle> handles;
    handles.reserve(positions.size());
    for (const qsizetype i : positions) handles.append(m_handles.at(i));
    return m_block.snapshot(handles);
}

void compactWhenWasteful(const std::shared_ptr<SearchableRows>& rows) {
    if (!rows) return;
    auto job = rows->block().beginCompactionIfWasteful();
    if (!job) return;
    const std::weak_ptr<SearchableRows> held = rows;
    QThreadPool::globalInstance()->start([held, job = std::move(job)]() mutable {
        RowBlock::compact(*job);
        // Back on the UI thread; a set let go of meanwhile is not finished,
        // and the old chunks go on a worker either way.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [held, job = std::move(job)]() mutable {
                if (const auto rows = held.lock())
                    job = rows->block().finishCompaction(std::move(job));
                releaseOnWorker(std::move(job));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace korvane::core
