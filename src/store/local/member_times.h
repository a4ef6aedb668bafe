#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "core/id_index.h"
#include "core/row_block.h"

namespace korvane::store::local {

// The documents a live query's set holds, each with its update time: the
// ids as UTF-8 in a row block, found through its id index, so that a million
// take some 60 MB rather than the 110 MB of a hash of strings.
class MemberTimes {
public:
    using Handle = core::RowBlock::Handle;

    MemberTimes() = default;
    // The rows of `ids` (each an id alone) with their times, `rows` and
    // `times` alike in order; the ids are distinct (a store's set).
    MemberTimes(core::RowBlock ids, const QList<Handle>& rows, const QList<qint64>& times);
    static MemberTimes of(const QList<std::pair<QString, qint64>>& members);

    qsizetype size() const { return m_index.size(); }
    std::optional<qint64> find(const QString& id) const;
    bool contains(const QString& id) const { return find(id).has_value(); }
    // Adds the member, or gives it this time.
    void insert(const QString& id, qint64 time);
    void remove(const QString& id);
    // Calls `each(id, time)` for every member, in no order.
    template <typename Each>
    void forEach(Each each) const {
        m_index.forEach([&](Handle row) {
            each(QString::fromUtf8(m_ids.id(row)), m_times.at(qsizetype(row)));
        });
    }

    // The entry of one id in a row block of members.
    static core::EntryTexts textsOf(QByteArrayView id);

private:
    core::RowBlock m_ids;
    core::IdIndex m_index;
    QList<qint64> m_times;  // by handle
};

}  // namespace korvane::store::local
