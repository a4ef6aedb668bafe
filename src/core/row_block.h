#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVarLengthArray>
#include <algorithm>
#include <memory>

#include "core/search_filter.h"

namespace korvane::core {

// The order of two byte strings as memcmp gives it, a shorter one first
// among equals (how rows' keys and ids are ordered): below, at or above 0.
int compareBytes(QByteArrayView a, QByteArrayView b);

// One row's texts as they are put together before they go into a RowBlock:
// its parts one after the other, UTF-8, each ended by endPart(). Part 0 is
// the document id, part 1 its order key (bytes compared as they are), and
// the rest the row's cells in column order. Used again row after row, it
// keeps its room.
class EntryTexts {
public:
    void clear() {
        m_bytes.resize(0);
        m_ends.resize(0);
    }
    // The bytes so far; a decoder appends a part's bytes here, then ends it.
    QByteArray& bytes() { return m_bytes; }
    const QByteArray& bytes() const { return m_bytes; }
    void endPart() { m_ends.append(quint32(m_bytes.size())); }
    void addPart(QByteArrayView part) {
        m_bytes.append(part);
        endPart();
    }
    void addPart(QStringView text);
    // Drops the parts from `parts` on.
    void truncate(qsizetype parts) {
        m_ends.resize(std::min(parts, m_ends.size()));
        m_bytes.resize(m_ends.isEmpty() ? 0 : m_ends.last());
    }

    qsizetype parts() const { return m_ends.size(); }
    // Where part `i` ends in bytes().
    quint32 end(qsizetype i) const { return m_ends.at(i); }
    QByteArrayView part(qsizetype i) const {
        const quint32 start = i == 0 ? 0 : m_ends.at(i - 1);
        return QByteArrayView(m_bytes).sliced(start, m_ends.at(i) - start);
    }
    // The texts of `row` as its cells, with this id and order key.
    static EntryTexts of(QByteArrayView id, QByteArrayView key, const Row& row);

private:
    QByteArray m_bytes;
    QList<quint32> m_ends;
};

// The rows of a list, each with its document id, order key and search text
// (searchTextOf of its cells), all as UTF-8 in a few large chunks instead of
// a string per cell: a million rows are then a few hundred allocations. A row
// is added whole and named by a handle; a row that changes is added again and
// the old one retired, its handle free for a later row. Once half of the
// bytes are retired, compact() on a worker copies the rows in use into new
// chunks, and finishCompaction() on the owner's thread moves the handles
// over in one step: handles stay what they were.
//
// Rows added are only read from then on: a Snapshot lets another thread read
// rows while the owner goes on, and keeps their chunks as long as it needs.
class RowBlock {
public:
    using Handle = quint32;
    static constexpr Handle kNone = ~Handle(0);

    RowBlock();
    ~RowBlock();
    RowBlock(RowBlock&&) noexcept;
    RowBlock& operator=(RowBlock&&) noexcept;

    // Adds a row of `texts` (id, key and cells) and its search text.
    Handle add(const EntryTexts& texts);
    // The row is no longer used; its handle may name a later one.
    void retire(Handle row);
    // Takes over the rows of `other` (built on another thread, say), whose
    // handles here are theirs plus the number returned.
    Handle absorb(RowBlock&& other);

    QByteArrayView id(Handle row) const { return part(row, 0); }
    QByteArrayView key(Handle row) const { return part(row, 1); }
    qsizetype cellCount(Handle row) const { return parts(row) - 3; }
    QByteArrayView cell(Handle row, qsizetype column) const {
        return column < cellCount(row) ? part(row, column + 2) : QByteArrayView();
    }
    QByteArrayView searchText(Handle row) const { return part(row, parts(row) - 1); }
    QString cellText(Handle row, qsizetype column) const {
        return QString::fromUtf8(cell(row, column));
    }
    Row row(Handle row) const;

    // Bytes held for rows, and of those the retired ones.
    qsizetype bytesHeld() const { return m_held; }
    qsizetype bytesRetired() const { return m_retired; }

    // Once enough is retired, and none runs: the rows in use, to be copied
    // into new chunks on any thread with compact() while this block goes
    // on adding and retiring rows in chunks of its own; nothing otherwise.
    class Compaction;
    std::shared_ptr<Compaction> beginCompactionIfWasteful();
    static void compact(Compaction& job);
    // Takes the new chunks and moves the handles over; gives back what held
    // the old ones, to be let go of on a worker. Nothing, and nothing
    // changed, for a compaction this block did not begin.
    std::shared_ptr<Compaction> finishCompaction(std::shared_ptr<Compaction> job);

    // The rows at `handles` with their chunks, for reading on another
    // thread while this block goes on.
    class Snapshot;
    Snapshot snapshot(const QList<Handle>& handles) const;

private:
    struct Chunk;
    struct Address {
        quint32 chunk = 0;
        quint32 offset = 0;
        bool operator==(const Address&) const = default;
    };
    static constexpr Address kFree{~quint32(0), ~quint32(0)};
    friend class Snapshot;
    const char* entry(Handle row) const;
    qsizetype parts(Handle row) const;
    QByteArrayView part(Handle row, qsizetype i) const;
    char* room(qsizetype size, Address& at);

    QList<std::shared_ptr<Chunk>> m_chunks;
    QList<Address> m_where;  // by handle; kFree when free
    QList<Handle> m_free;
    qsizetype m_held = 0;
    qsizetype m_retired = 0;
    // While a compaction runs: how many chunks it compacts (those before
    // the rest), and what is retired meanwhile, which counts for the new ones.
    qsizetype m_compacting = -1;
    qsizetype m_retiredSince = 0;
    std::shared_ptr<int> m_token;  // tells a compaction which block began it
};

class RowBlock::Compaction {
public:
    ~Compaction();

private:
    friend class RowBlock;
    std::weak_ptr<int> token;
    QList<std::shared_ptr<Chunk>> from;
    QList<Address> where;  // each handle's row when the compaction began
    QList<Address> moved;  // and where it went
    QList<std::shared_ptr<Chunk>> into;
};

class RowBlock::Snapshot {
public:
    Snapshot() = default;
    qsizetype size() const { return m_addresses.size(); }
    qsizetype cellCount(qsizetype i) const;
    QByteArrayView cell(qsizetype i, qsizetype column) const;
    // All cells of row `i`, appended to `out`: one look-up for the row.
    void cells(qsizetype i, QVarLengthArray<QByteArrayView, 16>& out) const;

private:
    friend class RowBlock;
    QList<std::shared_ptr<Chunk>> m_chunks;
    QList<Address> m_addresses;
};

}  // namespace korvane::core
