#include "store/local/record_rows.h"

#include <charconv>
#include <cstring>
#include <functional>

namespace korvane::store::local {

namespace {

bool same(std::string_view a, const QByteArray& b) {
    return qsizetype(a.size()) == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.constData(), a.size()) == 0);
}

}  // namespace

RecordRows::RecordRows(const QStringList& keys, const QString& orderKey)
    : m_nullKey(local::orderKey(Value())) {
    const auto wanted = [this](const QString& name) -> qsizetype {
        const QByteArray utf8 = name.toUtf8();
        // A name with a lone surrogate has no UTF-8 of its own; no stored
        // name reads as it.
        if (QString::fromUtf8(utf8) != name) return -1;
        const qsizetype at = m_wanted.indexOf(utf8);
        if (at >= 0) return at;
        m_wanted.append(utf8);
        return m_wanted.size() - 1;
    };
    m_cells.reserve(keys.size());
    for (const QString& key : keys) m_cells.append(wanted(key));
    m_order = wanted(orderKey);
    m_hints.fill(0, m_wanted.size());
    m_found.fill(-1, m_wanted.size());
}

StoreResult<void> RecordRows::decode(const char* data, qsizetype size, core::EntryTexts& out) {
    const auto plain = recordEntries(data, size, m_entries);
    if (!plain) return std::unexpected(plain.error());
    if (!*plain) {
        // As decodeFields names them: the same text may come from different
        // bytes, and the last entry of a name is the one it keeps.
        m_names.resize(0);
        for (const StoredEntry& e : std::as_const(m_entries)) {
            QByteArray scratch;
            const QByteArrayView name = textAsRead(e.name, scratch);
            m_names.append(scratch.isNull() ? QByteArray::fromRawData(name.data(), name.size())
                                            : std::move(scratch));
        }
    }
    for (qsizetype w = 0; w < m_wanted.size(); ++w) m_found[w] = find(w, *plain);

    const qsizetype before = out.parts();
    QByteArray& bytes = out.bytes();
    if (m_order >= 0 && m_found.at(m_order) >= 0)
        m_entries.at(m_found.at(m_order)).value.appendOrderKey(bytes);
    else
        bytes.append(m_nullKey);
    out.endPart();
    for (const qsizetype w : std::as_const(m_cells)) {
        if (w >= 0 && m_found.at(w) >= 0) appendCell(bytes, m_entries.at(m_found.at(w)).value);
        out.endPart();
    }
    Q_ASSERT(out.parts() == before + 1 + m_cells.size());
    return {};
}

qsizetype RecordRows::find(qsizetype wanted, bool plain) {
    const QByteArray& name = m_wanted.at(wanted);
    const qsizetype n = m_entries.size();
    if (!plain) {
        for (qsizetype i = n - 1; i >= 0; --i)
            if (m_names.at(i) == name) return i;
        return -1;
    }
    // Plain names are each there once: the first one that matches is it.
    qsizetype& hint = m_hints[wanted];
    if (hint < n && same(m_entries.at(hint).name, name)) return hint;
    for (qsizetype i = 0; i < n; ++i) {
        if (same(m_entries.at(i).name, name)) {
            hint = i;
            return i;
        }
    }
    return -1;
}

void RecordRows::appendCell(QByteArray& out, StoredValue value) {
    if (value.isText()) {
        out.append(textAsRead(value.textBytes(), m_scratchText));
        return;
    }
    if (value.isInteger()) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value.integer()).ptr;
        out.append(digits, end - digits);
        return;
    }
    const std::string_view stored = value.bytes();
    if (!value.isScalar() || stored.size() > Shown().stored.size()) {
        out.append(value.value().displayText().toUtf8());
        return;
    }
    Shown& shown = m_shown[std::hash<std::string_view>()(stored) % m_shown.size()];
    if (shown.size != stored.size() ||
        std::memcmp(shown.stored.data(), stored.data(), stored.size()) != 0) {
        shown.size = quint8(stored.size());
        std::memcpy(shown.stored.data(), stored.data(), stored.size());
        shown.text = value.value().displayText().toUtf8();
    }
    out.append(shown.text);
}

}  // namespace korvane::store::local
