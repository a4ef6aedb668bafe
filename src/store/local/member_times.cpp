#include "store/local/member_times.h"

namespace korvane::store::local {

core::EntryTexts MemberTimes::textsOf(QByteArrayView id) {
    return core::EntryTexts::of(id, {}, {});
}

MemberTimes::MemberTimes(core::RowBlock ids, const QList<Handle>& rows, const QList<qint64>& times)
    : m_ids(std::move(ids)) {
    m_index = core::IdIndex::of(m_ids, rows);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto row = qsizetype(rows.at(i));
        if (row >= m_times.size()) m_times.resize(row + 1);
        m_times[row] = times.at(i);
    }
}

MemberTimes MemberTimes::of(const QList<std::pair<QString, qint64>>& members) {
    core::RowBlock ids;
    QList<Handle> rows;
    QList<qint64> times;
    rows.reserve(members.size());
    times.reserve(members.size());
    for (const auto& [id, time] : members) {
        rows.append(ids.add(textsOf(id.toUtf8())));
        times.append(time);
    }
    return MemberTimes(std::move(ids), rows, times);
}

std::optional<qint64> MemberTimes::find(const QString& id) const {
    const auto row = m_index.find(m_ids, id.toUtf8());
    if (!row) return std::nullopt;
    return m_times.at(qsizetype(*row));
}

void MemberTimes::insert(const QString& id, qint64 time) {
    const QByteArray utf8 = id.toUtf8();
    auto row = m_index.find(m_ids, utf8);
    if (!row) {
        row = m_ids.add(textsOf(utf8));
        m_index.put(m_ids, *row);
    }
    if (qsizetype(*row) >= m_times.size()) m_times.resize(qsizetype(*row) + 1);
    m_times[qsizetype(*row)] = time;
}

void MemberTimes::remove(const QString& id) {
    const QByteArray utf8 = id.toUtf8();
    const auto row = m_index.find(m_ids, utf8);
    if (!row) return;
    m_index.remove(m_ids, utf8);
    m_ids.retire(*row);
}

}  // namespace korvane::store::local
