#include "core/id_index.h"

#include <QHashFunctions>
#include <bit>

#include "core/in_slices.h"

namespace korvane::core {

namespace {
constexpr RowBlock::Handle kEmpty = RowBlock::kNone;
}  // namespace

IdIndex IdIndex::of(const RowBlock& block, const QList<Handle>& rows) {
    IdIndex index;
    // At most half full until the next growth: short probes.
    const qsizetype size =
        qsizetype(std::bit_ceil(size_t(std::max<qsizetype>(rows.size(), 8) * 2)));
    index.m_slots = QList<Handle>(size, kEmpty);
    // Hashing reads every id, which takes longest; placing them touches only
    // the table, and distinct ids need no comparing.
    QList<size_t> hashes(rows.size());
    QList<char> hasId(rows.size());
    size_t* hashOf = hashes.data();
    char* has = hasId.data();
    inSlices(rows.size(), qsizetype(1) << 15, [&](qsizetype, qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const QByteArrayView id = block.id(rows.at(i));
            has[i] = !id.isEmpty();
            hashOf[i] = has[i] ? qHash(id) : 0;
        }
        return 0;
    });
    const qsizetype mask = size - 1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!has[i]) continue;
        qsizetype slot = qsizetype(hashOf[i] & size_t(mask));
        while (index.m_slots.at(slot) != kEmpty) slot = (slot + 1) & mask;
        index.m_slots[slot] = rows.at(i);
        ++index.m_count;
    }
    return index;
}

qsizetype IdIndex::slotOf(const RowBlock& block, QByteArrayView id) const {
    const qsizetype mask = m_slots.size() - 1;
    qsizetype i = qsizetype(qHash(id) & size_t(mask));
    while (true) {
        const Handle at = m_slots.at(i);
        if (at == kEmpty || block.id(at) == id) return i;
        i = (i + 1) & mask;
    }
}

void IdIndex::grow(const RowBlock& block, qsizetype size) {
    QList<Handle> old = std::exchange(m_slots, QList<Handle>(size, kEmpty));
    for (const Handle at : std::as_const(old))
        if (at != kEmpty) m_slots[slotOf(block, block.id(at))] = at;
}

std::optional<IdIndex::Handle> IdIndex::find(const RowBlock& block, QByteArrayView id) const {
    if (m_slots.isEmpty()) return std::nullopt;
    const Handle at = m_slots.at(slotOf(block, id));
    if (at == kEmpty) return std::nullopt;
    return at;
}

void IdIndex::put(const RowBlock& block, Handle at) {
    if ((m_count + 1) * 4 > m_slots.size() * 3)
        grow(block, std::max<qsizetype>(16, m_slots.size() * 2));
    Handle& slot = m_slots[slotOf(block, block.id(at))];
    if (slot == kEmpty) ++m_count;
    slot = at;
}

void IdIndex::remove(const RowBlock& block, QByteArrayView id) {
    if (m_slots.isEmpty()) return;
    const qsizetype mask = m_slots.size() - 1;
    qsizetype hole = slotOf(block, id);
    if (m_slots.at(hole) == kEmpty) return;
    --m_count;
    // Moves back every later entry of the run that would no longer be
    // found past the hole, so that no marker of removed ids is needed.
    qsizetype i = hole;
    while (true) {
        i = (i + 1) & mask;
        const Handle at = m_slots.at(i);
        if (at == kEmpty) break;
        const qsizetype home = qsizetype(qHash(block.id(at)) & size_t(mask));
        // Whether `home` lies cyclically in (hole, i]: then it stays.
        const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (stays) continue;
        m_slots[hole] = at;
        hole = i;
    }
    m_slots[hole] = kEmpty;
}

}  // namespace korvane::core
