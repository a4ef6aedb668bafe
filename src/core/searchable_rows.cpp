#include "core/searchable_rows.h"

#include <cstring>
#include <numeric>
#include <string_view>
#include <utility>

#include "core/in_slices.h"

namespace korvane::core {

namespace {

std::u16string_view unitsOf(QStringView text) { return {text.utf16(), size_t(text.size())}; }

bool isAscii(QStringView text) {
    char16_t any = 0;
    for (const char16_t c : unitsOf(text)) any |= c;
    return any < 0x80;
}

// Below this many rows a scan takes well under a frame on one thread.
constexpr qsizetype kParallelScan = 1 << 16;

// The positions among `count` (as `positionAt(k)` gives the k-th of them)
// whose rows `keeps`, in order, scanned in slices side by side when many.
// Every slice writes into one list made here, from where its own items
// start; the slices' results are then moved together. One list of the
// largest size, from this thread's heap, and no second one to join them in.
template <typename PositionAt, typename Keeps>
QList<qsizetype> keptOf(qsizetype count, PositionAt positionAt, Keeps keeps) {
    QList<qsizetype> kept(count);
    qsizetype* into = kept.data();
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
    kept.resize(size);
    return kept;
}

}  // namespace

void appendSearchText(QString& out, const Row& row) {
    qsizetype length = 0;
    for (const auto& text : row) {
        if (!isAscii(text)) {
            out.append(searchTextOf(row));
            return;
        }
        length += text.size();
    }
    const qsizetype start = out.size();
    out.resize(start + length);
    char16_t* to = reinterpret_cast<char16_t*>(out.data()) + start;
    for (const auto& text : row)
        for (const char16_t c : unitsOf(text))
            *to++ = char16_t(c - u'A') < 26 ? char16_t(c + (u'a' - u'A')) : c;
}

bool appendAsciiSearchText(QByteArray& out, const Row& row) {
    qsizetype length = 0;
    for (const auto& text : row) {
        if (!isAscii(text)) return false;
        length += text.size();
    }
    const qsizetype start = out.size();
    out.resize(start + length);
    char* to = out.data() + start;
    for (const auto& text : row)
        for (const char16_t c : unitsOf(text))
            *to++ = char(char16_t(c - u'A') < 26 ? c + (u'a' - u'A') : c);
    return true;
}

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

namespace {
int compareBytes(QByteArrayView a, QByteArrayView b) {
    const int c = std::memcmp(a.data(), b.data(), size_t(std::min(a.size(), b.size())));
    if (c != 0) return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Ascending by key then id, or that order reversed.
bool before(bool descending, QByteArrayView key, QByteArrayView id, QByteArrayView otherKey,
            QByteArrayView otherId) {
    int order = compareBytes(key, otherKey);
    if (order == 0) order = compareBytes(id, otherId);
    return descending ? order > 0 : order < 0;
}
}  // namespace

qsizetype SearchableRows::lowerBound(qsizetype from, QByteArrayView key, QByteArrayView id,
                                     bool descending) const {
    qsizetype low = from, high = size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (before(descending, this->key(mid), this->id(mid), key, id))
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
    kept = keptOf(
        kept.size(), [&kept](qsizetype k) { return kept.at(k); },
        [&](qsizetype i) { return holds(i, needle); });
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

}  // namespace korvane::core
