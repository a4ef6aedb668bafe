#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <optional>

#include "core/id_index.h"
#include "core/row_block.h"
#include "core/search_filter.h"

namespace korvane::core {

// The text a row is searched in: its texts joined with nothing between them,
// lower-cased (what rowMatches looks at).
QString searchTextOf(const Row& row);

// Whether a row of (key, id) comes before one of (otherKey, otherId) in a
// list's order: by key, then id, bytes compared as they are (compareBytes);
// the other way round when `descending`.
bool rowBefore(bool descending, QByteArrayView key, QByteArrayView id, QByteArrayView otherKey,
               QByteArrayView otherId);

// The rows of a list in their order, each with its document id, order key,
// update time and the text the search looks at (see rowMatches), kept in one
// RowBlock, so that a keystroke is a plain scan and a million rows are no
// million strings. The whole set is built off the UI thread; single rows are
// then inserted, replaced and removed in place, each for the cost of its own
// texts. A cell becomes a QString only when asked for.
class SearchableRows {
public:
    using Handle = RowBlock::Handle;

    SearchableRows() = default;
    // Rows without an id or order key.
    explicit SearchableRows(const QList<Row>& rows);
    // The rows `handles` of `block`, in that order, with their update
    // times; those with an id can be found by it.
    SearchableRows(RowBlock block, QList<Handle> handles, QList<qint64> updateTimes);

    qsizetype size() const { return m_handles.size(); }
    Row row(qsizetype i) const { return m_block.row(m_handles.at(i)); }
    qsizetype cellCount(qsizetype i) const { return m_block.cellCount(m_handles.at(i)); }
    QString cell(qsizetype i, qsizetype column) const {
        return m_block.cellText(m_handles.at(i), column);
    }
    QByteArrayView id(qsizetype i) const { return m_block.id(m_handles.at(i)); }
    QByteArrayView key(qsizetype i) const { return m_block.key(m_handles.at(i)); }
    qint64 updateTime(qsizetype i) const { return m_times.at(i); }

    // The rows, one made at a time as asked for.
    class RowsView {
    public:
        qsizetype size() const { return m_rows->size(); }
        Row at(qsizetype i) const { return m_rows->row(i); }
        friend bool operator==(const RowsView& view, const QList<Row>& rows);

    private:
        friend class SearchableRows;
        explicit RowsView(const SearchableRows* rows) : m_rows(rows) {}
        const SearchableRows* m_rows;
    };
    RowsView rows() const { return RowsView(this); }

    void insert(qsizetype at, const Row& row);
    void replace(qsizetype at, const Row& row);
    void insert(qsizetype at, const EntryTexts& texts, qint64 updateTime);
    void replace(qsizetype at, const EntryTexts& texts, qint64 updateTime);
    void remove(qsizetype at);
    // The same in two steps, for an owner that tells what changes before
    // it does: a row's texts stored, then put at its place (or over row
    // `at`, whose texts are retired).
    Handle store(const EntryTexts& texts) { return m_block.add(texts); }
    bool storedHolds(Handle stored, const QString& needle) const {
        return needle.isEmpty() || holdsText(m_block.searchText(stored), Needle(needle));
    }
    void insertStored(qsizetype at, Handle stored, qint64 updateTime);
    void replaceWithStored(qsizetype at, Handle stored, qint64 updateTime);

    // The place among rows `from`..size()-1, which are in (key, id) order
    // (bytes compared as they are; reversed when `descending`), where a row
    // of this key and id goes.
    qsizetype lowerBound(qsizetype from, QByteArrayView key, QByteArrayView id,
                         bool descending) const;
    // Where the row of document `id` stands, when one does; its rows from
    // `from` on are in that order.
    std::optional<qsizetype> positionOf(QByteArrayView id, qsizetype from, bool descending) const;

    // Whether row `i` holds `needle`, which is already lower-cased.
    bool holds(qsizetype i, const QString& needle) const {
        return needle.isEmpty() || holds(i, Needle(needle));
    }

    // The positions of the rows that rowMatches keeps for `searchText`, in
    // order. When given, only the positions in `within` are looked at: the
    // kept rows of a search text that this one extends.
    QList<qsizetype> matching(const QString& searchText,
                              const QList<qsizetype>* within = nullptr) const;
    // Keeps, of the positions in `kept`, those whose rows match `searchText`,
    // in place: a keystroke that extends the search text allocates nothing.
    void narrow(QList<qsizetype>& kept, const QString& searchText) const;

    // The rows at `positions`, for reading on another thread.
    RowBlock::Snapshot snapshot(const QList<qsizetype>& positions) const;

    // The block's compaction (RowBlock::beginCompactionIfWasteful).
    RowBlock& block() { return m_block; }

private:
    // A lower-cased search text as UTF-8; none when it is no text a row can
    // hold (half of a surrogate pair).
    struct Needle {
        explicit Needle(const QString& lowered);
        QByteArray bytes;
        bool possible = true;
    };
    bool holds(qsizetype i, const Needle& needle) const {
        return holdsText(m_block.searchText(m_handles.at(i)), needle);
    }
    static bool holdsText(QByteArrayView text, const Needle& needle);
    void retire(qsizetype at);

    RowBlock m_block;
    QList<Handle> m_handles;  // row i's texts
    QList<qint64> m_times;    // row i's update time
    IdIndex m_ids;
};

// Once half of the block of `rows` is out of use, compacts it on a worker and
// moves the rows over on the UI thread (through its event loop) in one
// step, if they are still held then. For rows the UI thread owns.
void compactWhenWasteful(const std::shared_ptr<SearchableRows>& rows);

}  // namespace korvane::core
