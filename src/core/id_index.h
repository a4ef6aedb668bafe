#pragma once

#include <QByteArrayView>
#include <QList>
#include <optional>

#include "core/row_block.h"

namespace korvane::core {

// The row of each document id in a RowBlock: one open-addressed table of
// handles, the ids themselves read from the block, so a million ids cost
// 8 MB and no string of their own. Rows without an id are not in it.
class IdIndex {
public:
    using Handle = RowBlock::Handle;

    IdIndex() = default;
    // The index of `rows`, whose ids are distinct (a store's set), made in
    // slices side by side.
    static IdIndex of(const RowBlock& block, const QList<Handle>& rows);

    std::optional<Handle> find(const RowBlock& block, QByteArrayView id) const;
    // Adds `row` under its id, or moves its id to it.
    void put(const RowBlock& block, Handle row);
    void remove(const RowBlock& block, QByteArrayView id);
    qsizetype size() const { return m_count; }
    // Calls `each(row)` for every row indexed, in no order.
    template <typename Each>
    void forEach(Each each) const {
        for (const Handle row : m_slots)
            if (row != RowBlock::kNone) each(row);
    }

private:
    qsizetype slotOf(const RowBlock& block, QByteArrayView id) const;
    void grow(const RowBlock& block, qsizetype size);

    QList<Handle> m_slots;  // empty ones are kNone; a power of two of them
    qsizetype m_count = 0;
};

}  // namespace korvane::core
