#include "store/fields.h"

#include <algorithm>

namespace korvane::store {

Value::Value(const ValueMap& m) : m_data(std::make_shared<ValueMap>(m)) {}

Fields::Fields(const Fields& other) : m_entries(other.m_entries), m_size(other.m_size) {
    // A stretch of a read's array is copied out rather than shared, so that
    // the copy does not keep the whole read.
    if (other.isStretch()) m_entries = QList<Entry>(other.firstPtr(), other.endPtr());
}

Fields& Fields::operator=(const Fields& other) {
    if (this != &other) *this = Fields(other);
    return *this;
}

void Fields::own() {
    if (isStretch()) {
        m_entries = QList<Entry>(firstPtr(), endPtr());
        m_first = 0;
    }
}

qsizetype Fields::lowerBound(const QString& name) const {
    const auto it = std::lower_bound(firstPtr(), endPtr(), name,
                                     [](const Entry& e, const QString& n) { return e.name < n; });
    return it - firstPtr();
}

Fields::iterator Fields::insert(const QString& name, Value value) {
    own();
    qsizetype i = m_entries.size();
    if (m_entries.isEmpty() || m_entries.constLast().name < name) {
        m_entries.append(Entry{name, std::move(value)});
    } else {
        i = lowerBound(name);
        if (i < m_entries.size() && m_entries.at(i).name == name)
            m_entries[i].value = std::move(value);
        else
            m_entries.insert(i, Entry{name, std::move(value)});
    }
    m_size = m_entries.size();
    return iterator(m_entries.data() + i);
}

qsizetype Fields::normalize(Entry* e, qsizetype n) {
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
    return kept;
}

Fields Fields::fromEntries(QList<Entry> entries) {
    entries.resize(normalize(entries.data(), entries.size()));
    return fromOrderedEntries(std::move(entries));
}

Fields::iterator Fields::find(const QString& name) {
    own();
    const qsizetype i = locate(name) - m_entries.constData();
    return iterator(m_entries.data() + i);  // detaches, then points into the own copy
}

Value& Fields::operator[](const QString& name) {
    own();
    const qsizetype i = lowerBound(name);
    if (i == m_entries.size() || m_entries.at(i).name != name)
        m_entries.insert(i, Entry{name, Value()});
    m_size = m_entries.size();
    return m_entries[i].value;
}

qsizetype Fields::remove(const QString& name) {
    own();
    const qsizetype i = lowerBound(name);
    if (i == m_entries.size() || m_entries.at(i).name != name) return 0;
    m_entries.remove(i);
    m_size = m_entries.size();
    return 1;
}

QStringList Fields::keys() const {
    QStringList names;
    names.reserve(m_size);
    for (const Entry* e = firstPtr(); e != endPtr(); ++e) names.append(e->name);
    return names;
}

bool operator==(const Fields& a, const Fields& b) {
    if (a.m_size != b.m_size) return false;
    for (qsizetype i = 0; i < a.m_size; ++i) {
        const auto &x = a.firstPtr()[i], &y = b.firstPtr()[i];
        if (x.name != y.name || !(x.value == y.value)) return false;
    }
    return true;
}

}  // namespace korvane::store
