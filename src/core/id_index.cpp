#include "core/id_index.h"

#include <QHashFunctions>
#include <bit>

namespace korvane::core {

namespace {
constexpr RowBlock::Handle kEmpty = RowBlock::kNone;
}  // namespace

void IdIndex::reserve(const RowBlock& block, qsizetype count) {
    // At most half full until the next growth: short probes.
    const qsizetype wanted = qsizetype(std::bit_ceil(size_t(std::max<qsizetype>(count, 8) * 2)));
    if (wanted > m_slots.size()) grow(block, wanted);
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
