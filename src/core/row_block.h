#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <algorithm>
#include <memory>
#include <optional>

#include "core/search_filter.h"

namespace korvane::core {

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
    // Drops the parts from `parts` on.
    void truncate(qsizetype parts) {
        m_ends.resize(std::min(parts, m_ends.size()));
        m_bytes.resize(m_ends.isEmpty() ? 0 : m_ends.last());
    }
    void addPart(QByteArrayView part) {
        m_bytes.append(part);
        endPart();
    }
    void addPart(QStringView text);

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
// is added whole and never changed; a row that changes is added again and
// its old bytes retired. Once half of the bytes are retired, compact() on a
// worker copies the rows in use into new chunks, and finishCompaction() on
// the owner's thread moves every address over in one step.
//
// Rows added are only read from then on: a Snapshot lets another thread read
// rows while the owner goes on, and keeps their chunks as long as it needs.
class RowBlock {
public:
    struct Address {
        quint32 chunk = 0;
        quint32 offset = 0;
        bool operator==(const Address&) const = default;
    };
    static constexpr Address kNowhere{~quint32(0), ~quint32(0)};

    RowBlock();
    ~RowBlock();
    RowBlock(RowBlock&&) noexcept;
    RowBlock& operator=(RowBlock&&) noexcept;

    // Adds a row of `texts` (id, key and cells) and its search text.
    Address add(const EntryTexts& texts);
    // The row's bytes are no longer used.
    void retire(Address at);

    QByteArrayView id(Address at) const { return part(at, 0); }
    QByteArrayView key(Address at) const { return part(at, 1); }
    qsizetype cellCount(Address at) const { return parts(at) - 3; }
    QByteArrayView cell(Address at, qsizetype column) const {
        return column < cellCount(at) ? part(at, column + 2) : QByteArrayView();
    }
    // All cells one after the other (what the search text is made of).
    QByteArrayView joinedCells(Address at) const;
    QByteArrayView searchText(Address at) const { return part(at, parts(at) - 1); }
    QString cellText(Address at, qsizetype column) const {
        return QString::fromUtf8(cell(at, column));
    }
    Row row(Address at) const;

    // Bytes held for rows, and of those the retired ones.
    qsizetype bytesHeld() const { return m_held; }
    qsizetype bytesRetired() const { return m_retired; }
    // Enough has been retired to be worth a compaction, and none is running.
    bool wantsCompaction() const;

    // The rows at `live` copied into new chunks, on any thread; the block
    // keeps adding rows meanwhile, into chunks of its own.
    class Compaction;
    std::shared_ptr<Compaction> beginCompaction(QList<Address> live);
    static void compact(Compaction& job);
    // Takes the new chunks. Every address in use must then be given its new
    // place through the Remap before anything reads the block; the Remap
    // holds the old chunks, to be let go of on a worker. Nothing, and
    // nothing changed, for a compaction begun on another block or abandoned.
    class Remap;
    std::optional<Remap> finishCompaction(Compaction& job);
    // Forgets a compaction that will not be finished.
    void abandonCompaction();

    // The rows at `addresses` with their chunks, for reading on another
    // thread while this block goes on.
    class Snapshot;
    Snapshot snapshot(QList<Address> addresses) const;

private:
    struct Chunk;
    friend class Snapshot;
    qsizetype parts(Address at) const;
    QByteArrayView part(Address at, qsizetype i) const;
    const char* entry(Address at) const;
    char* room(qsizetype size, Address& at);

    QList<std::shared_ptr<Chunk>> m_chunks;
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
    QList<Address> live;
    QList<std::shared_ptr<Chunk>> into;
};

class RowBlock::Remap {
public:
    Address operator()(Address at) const;

private:
    friend class RowBlock;
    QList<std::shared_ptr<Chunk>> m_old;
    qsizetype m_newCount = 0;
};

class RowBlock::Snapshot {
public:
    Snapshot() = default;
    qsizetype size() const { return m_addresses.size(); }
    qsizetype cellCount(qsizetype i) const;
    QByteArrayView cell(qsizetype i, qsizetype column) const;

private:
    friend class RowBlock;
    QList<std::shared_ptr<Chunk>> m_chunks;
    QList<Address> m_addresses;
};

}  // namespace korvane::core
