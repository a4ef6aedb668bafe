#include "store/fields.h"

#include <algorithm>

namespace korvane::store {

Value::Value(const ValueMap& m) : m_data(std::make_shared<ValueMap>(m)) {}

qsizetype Fields::lowerBound(const QString& name) const {
    const auto it = std::lower_bound(m_entries.cbegin(), m_entries.cend(), name,
                                     [](const Entry& e, const QString& n) { return e.name < n; });
    return it - m_entries.cbegin();
}

Fields::iterator Fields::insert(const QString& name, Value value) {
    if (m_entries.isEmpty() || m_entries.constLast().name < name) {
        m_entries.append(Entry{name, std::move(value)});
        return iterator(m_entries.data() + m_entries.size() - 1);
    }
    const qsizetype i = lowerBound(name);
    if (i < m_entries.size() && m_entries.at(i).name == name) {
        m_entries[i].value = std::move(value);
    } else {
        m_entries.insert(i, Entry{name, std::move(value)});
    }
    return iterator(m_entries.data() + i);
}

Fields Fields::fromEntries(QList<Entry> entries) {
    Entry* e = entries.data();
    const qsizetype n = entries.size();
    const auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    if (n <= 16) {
        // Insertion sort: a document has a handful of fields, often in order
        // already, and no buffer is allocated.
        for (qsizetype i = 1; i < n; ++i) {
            if (!(e[i].name < e[i - 1].name)) continue;
            Entry moving = std::move(e[i]);
            qsizetype j = i;
            for (; j > 0 && moving.name < e[j - 1].name; --j) e[j] = std::move(e[j - 1]);
            e[j] = std::move(moving);
        }
    } else if (!std::is_sorted(e, e + n, byName)) {
        // A map value can hold thousands of names in any order: stable, so
        // that equal names keep the order they came in.
        std::stable_sort(e, e + n, byName);
    }
    // Equal names now sit together, in the order they came: keep the last.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (kept > 0 && e[kept - 1].name == e[i].name)
            e[kept - 1] = std::move(e[i]);
        else if (kept++ != i)
            e[kept - 1] = std::move(e[i]);
    }
    entries.resize(kept);
    Fields fields;
    fields.m_entries = std::move(entries);
    return fields;
}

Fields::iterator Fields::find(const QString& name) {
    const qsizetype i = locate(name) - m_entries.constData();
    return iterator(m_entries.data() + i);  // detaches, then points into the own copy
}

Value& Fields::operator[](const QString& name) {
    const qsizetype i = lowerBound(name);
    if (i == m_entries.size() || m_entries.at(i).name != name)
        m_entries.insert(i, Entry{name, Value()});
    return m_entries[i].value;
}

qsizetype Fields::remove(const QString& name) {
    const qsizetype i = lowerBound(name);
    if (i == m_entries.size() || m_entries.at(i).name != name) return 0;
    m_entries.remove(i);
    return 1;
}

QStringList Fields::keys() const {
    QStringList names;
    names.reserve(m_entries.size());
    for (const auto& e : m_entries) names.append(e.name);
    return names;
}

bool operator==(const Fields& a, const Fields& b) {
    if (a.m_entries.size() != b.m_entries.size()) return false;
    for (qsizetype i = 0; i < a.m_entries.size(); ++i) {
        const auto &x = a.m_entries.at(i), &y = b.m_entries.at(i);
        if (x.name != y.name || !(x.value == y.value)) return false;
    }
    return true;
}

}  // namespace korvane::store
