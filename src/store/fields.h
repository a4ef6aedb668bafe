#pragma once

// Included at the end of store/value.h; include that header, not this one.
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>

#include "store/value.h"

namespace korvane::store {

// A document's fields, or a map value: names and values kept in name order
// (the order QMap would give) in one flat array. A document holds a handful
// of fields, so one allocation and a short scan beat a tree node per field,
// which matters when a read brings 100,000 documents. Copies share the array
// until one of them changes.
//
// The documents of one read can share a single array, each holding its own
// stretch of it (see fromStretch): one allocation per read rather than one per
// document, given back as one when the read is let go of. Such a stretch is
// shared by reference counting like any other array, never borrowed: a copy
// takes its own array, so a document's fields kept from a read do not keep
// the whole read.
class Fields {
public:
    struct Entry {
        QString name;
        Value value;
    };

    // Iterates like a QMap: *it is the value, it.key() the name.
    template <bool Const>
    class Iterator {
    public:
        using EntryPtr = std::conditional_t<Const, const Entry*, Entry*>;
        using ValueRef = std::conditional_t<Const, const Value&, Value&>;
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Value;
        using difference_type = qsizetype;
        using pointer = std::conditional_t<Const, const Value*, Value*>;
        using reference = ValueRef;

        Iterator() = default;
        explicit Iterator(EntryPtr e) : m_e(e) {}
        operator Iterator<true>() const { return Iterator<true>(m_e); }

        const QString& key() const { return m_e->name; }
        ValueRef value() const { return m_e->value; }
        ValueRef operator*() const { return m_e->value; }
        pointer operator->() const { return &m_e->value; }
        Iterator& operator++() {
            ++m_e;
            return *this;
        }
        Iterator operator++(int) { return Iterator(m_e++); }
        Iterator& operator--() {
            --m_e;
            return *this;
        }
        Iterator operator--(int) { return Iterator(m_e--); }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_e == b.m_e; }

    private:
        template <bool>
        friend class Iterator;
        friend class Fields;
        EntryPtr m_e = nullptr;
    };
    using const_iterator = Iterator<true>;
    using iterator = Iterator<false>;
    using ConstIterator = const_iterator;

    Fields() = default;
    Fields(std::initializer_list<std::pair<QString, Value>> entries) {
        m_entries.reserve(qsizetype(entries.size()));
        for (const auto& [name, value] : entries) insert(name, value);
    }
    Fields(const Fields& other);
    Fields& operator=(const Fields& other);
    Fields(Fields&& other) noexcept
        : m_entries(std::move(other.m_entries)),
          m_first(std::exchange(other.m_first, 0)),
          m_size(std::exchange(other.m_size, 0)) {}
    Fields& operator=(Fields&& other) noexcept {
        m_entries = std::move(other.m_entries);
        m_first = std::exchange(other.m_first, 0);
        m_size = std::exchange(other.m_size, 0);
        return *this;
    }

    qsizetype size() const { return m_size; }
    qsizetype count() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool empty() const { return m_size == 0; }
    void reserve(qsizetype n) {
        own();
        m_entries.reserve(n);
    }
    void clear() {
        m_entries.clear();
        m_first = m_size = 0;
    }

    // Sets `name` to `value`, replacing a value it already has. Names that
    // arrive in order are appended without a search.
    iterator insert(const QString& name, Value value);
    // The entries in name order; of entries with the same name, the last.
    static Fields fromEntries(QList<Entry> entries);
    // Entries already in name order, each name once (not checked).
    static Fields fromOrderedEntries(QList<Entry> entries) {
        Fields fields;
        fields.m_size = entries.size();
        fields.m_entries = std::move(entries);
        return fields;
    }
    // Puts the `count` entries at `first` into name order, keeping the last
    // of entries with the same name, as fromEntries does; returns how many
    // are left, from `first` on. The entries after them are unspecified.
    static qsizetype normalize(Entry* first, qsizetype count);
    // The fields held in `shared` from `first` on, `count` of them, already
    // as normalize leaves them.
    static Fields fromStretch(const QList<Entry>& shared, qsizetype first, qsizetype count) {
        Fields fields;
        fields.m_entries = shared;
        fields.m_first = first;
        fields.m_size = count;
        return fields;
    }

    const_iterator constFind(const QString& name) const { return const_iterator(locate(name)); }
    const_iterator find(const QString& name) const { return constFind(name); }
    iterator find(const QString& name);
    bool contains(const QString& name) const { return locate(name) != endPtr(); }
    Value value(const QString& name, const Value& fallback = Value()) const {
        const Entry* e = locate(name);
        return e == endPtr() ? fallback : e->value;
    }
    Value& operator[](const QString& name);
    qsizetype remove(const QString& name);
    QStringList keys() const;

    const_iterator begin() const { return const_iterator(firstPtr()); }
    const_iterator end() const { return const_iterator(endPtr()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }
    iterator begin() {
        own();
        return iterator(m_entries.data());
    }
    iterator end() {
        own();
        return iterator(m_entries.data() + m_size);
    }

    friend bool operator==(const Fields& a, const Fields& b);

private:
    const Entry* firstPtr() const { return m_entries.constData() + m_first; }
    const Entry* endPtr() const { return firstPtr() + m_size; }
    // Whether this holds a stretch of an array shared with other fields.
    bool isStretch() const { return m_first != 0 || m_size != m_entries.size(); }
    // Makes the array this one's own before it changes.
    void own();
    // The entry named `name`, or endPtr().
    const Entry* locate(const QString& name) const;
    // Where `name` is or would go.
    qsizetype lowerBound(const QString& name) const;

    QList<Entry> m_entries;
    qsizetype m_first = 0;  // where these fields start in m_entries
    qsizetype m_size = 0;   // how many there are
};

inline const Fields::Entry* Fields::locate(const QString& name) const {
    const Entry* e = firstPtr();
    const Entry* end = e + m_size;
    if (m_size <= 8) {
        // Names read from the store share one text per name, so the same
        // data pointer settles most look-ups before any character is compared.
        for (const Entry* p = e; p != end; ++p)
            if (p->name.size() == name.size() &&
                (p->name.constData() == name.constData() || p->name == name))
                return p;
        return end;
    }
    const qsizetype i = lowerBound(name);
    return i < m_size && e[i].name == name ? e + i : end;
}

}  // namespace korvane::store
