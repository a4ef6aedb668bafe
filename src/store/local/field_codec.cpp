#include "store/local/field_codec.h"

#include <bit>
#include <cstring>

#include "store/local/crc32.h"

namespace korvane::store::local {

namespace {

// Stored kinds. New kinds get new numbers; a reader that meets a number it
// does not know reports it instead of guessing.
enum Tag : quint8 {
    TagNull = 0,
    TagFalse = 1,
    TagTrue = 2,
    TagInteger = 3,
    TagDouble = 4,
    TagTimestamp = 5,
    TagString = 6,
    TagList = 7,
    TagMap = 8,
    // A time with nanoseconds past its millisecond (read from Firestore):
    // the milliseconds, then those nanoseconds.
    TagFineTimestamp = 9,
};
// Record formats. 1: the version byte, then the fields. 2: the same, then a
// CRC-32 of everything before it (little-endian), so that a changed byte
// which still decodes (a kind flipped from text to number) is caught. A
// format-2 record read as format 1 always has four bytes left over, so a
// damaged version byte cannot pass either.
constexpr quint8 plainFormat = 1;
constexpr quint8 checkedFormat = 2;
constexpr qsizetype checksumSize = 4;
// Deeper nesting than any document holds; beyond it a record is damaged.
constexpr int maxDepth = 200;

void putVarint(QByteArray& out, quint64 v) {
    while (v >= 0x80) {
        out.append(char(quint8(v) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

void putFixed(QByteArray& out, quint64 v) {
    char b[8];
    for (int i = 0; i < 8; ++i) b[i] = char(quint8(v >> (8 * i)));
    out.append(b, 8);
}

void putText(QByteArray& out, const QString& s) {
    const QByteArray u = s.toUtf8();
    putVarint(out, quint64(u.size()));
    out.append(u);
}

void putValue(QByteArray& out, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null:
            out.append(char(TagNull));
            return;
        case Value::Kind::Boolean:
            out.append(char(v.toBool() ? TagTrue : TagFalse));
            return;
        case Value::Kind::Integer:
            out.append(char(TagInteger));
            putFixed(out, quint64(v.toInteger()));
            return;
        case Value::Kind::Double:
            out.append(char(TagDouble));
            putFixed(out, std::bit_cast<quint64>(v.toDouble()));
            return;
        case Value::Kind::Timestamp:
            out.append(char(v.extraNanos() ? TagFineTimestamp : TagTimestamp));
            putFixed(out, quint64(v.toDateTime().toMSecsSinceEpoch()));
            if (v.extraNanos()) putFixed(out, quint64(v.extraNanos()));
            return;
        case Value::Kind::String:
            out.append(char(TagString));
            putText(out, v.toString());
            return;
        case Value::Kind::List:
            out.append(char(TagList));
            putVarint(out, quint64(v.toList().size()));
            for (const auto& e : v.toList()) putValue(out, e);
            return;
        case Value::Kind::Map: {
            out.append(char(TagMap));
            const auto& m = v.toMap();
            putVarint(out, quint64(m.size()));
            for (auto it = m.cbegin(); it != m.cend(); ++it) {
                putText(out, it.key());
                putValue(out, it.value());
            }
            return;
        }
    }
}

class Reader {
public:
    Reader(const char* data, qsizetype size, SharedTexts* texts)
        : m_p(reinterpret_cast<const quint8*>(data)), m_end(m_p + size), m_texts(texts) {}

    bool atEnd() const { return m_p == m_end; }
    const char* position() const { return reinterpret_cast<const char*>(m_p); }
    const std::optional<StoreError>& error() const { return m_error; }

    bool byte(quint8& b) {
        if (m_p == m_end) return damaged();
        b = *m_p++;
        return true;
    }
    bool varint(quint64& v) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            quint8 b;
            if (!byte(b)) return false;
            v |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80)) return true;
        }
        return damaged();
    }
    bool fixed(quint64& v) {
        if (m_end - m_p < 8) return damaged();
        v = 0;
        for (int i = 0; i < 8; ++i) v |= quint64(m_p[i]) << (8 * i);
        m_p += 8;
        return true;
    }
    bool bytes(std::string_view& b) {
        quint64 n;
        if (!varint(n)) return false;
        if (n > quint64(m_end - m_p)) return damaged();
        b = std::string_view(reinterpret_cast<const char*>(m_p), size_t(n));
        m_p += n;
        return true;
    }
    bool text(QString& s) {
        std::string_view b;
        if (!bytes(b)) return false;
        s = m_texts ? m_texts->text(b) : QString::fromUtf8(b.data(), qsizetype(b.size()));
        return true;
    }
    bool key(QString& s, std::string_view& b, size_t position) {
        if (!bytes(b)) return false;
        s = m_texts ? m_texts->name(b, position) : QString::fromUtf8(b.data(), qsizetype(b.size()));
        return true;
    }
    // A count of items that each take at least one byte.
    bool count(quint64& n) { return varint(n) && (n <= quint64(m_end - m_p) || damaged()); }

    bool value(Value& out, int depth) { return value(&out, depth); }
    // Reads a value into `out`, or with `out` null only checks it, by the
    // same rules and with the same errors.
    bool value(Value* out, int depth) {
        if (depth > maxDepth) return damaged();
        quint8 tag;
        if (!byte(tag)) return false;
        quint64 n;
        switch (tag) {
            case TagNull:
                if (out) *out = Value();
                return true;
            case TagFalse:
                if (out) *out = Value(false);
                return true;
            case TagTrue:
                if (out) *out = Value(true);
                return true;
            case TagInteger:
                if (!fixed(n)) return false;
                if (out) *out = Value(qint64(n));
                return true;
            case TagDouble:
                if (!fixed(n)) return false;
                if (out) *out = Value(std::bit_cast<double>(n));
                return true;
            case TagTimestamp:
                if (!fixed(n)) return false;
                if (out) *out = Value(QDateTime::fromMSecsSinceEpoch(qint64(n), Qt::LocalTime));
                return true;
            case TagFineTimestamp: {
                quint64 extra = 0;
                if (!fixed(n) || !fixed(extra)) return false;
                // More than a millisecond's worth is no such time.
                if (extra > 999999) return damaged();
                if (out)
                    *out = Value(QDateTime::fromMSecsSinceEpoch(qint64(n), Qt::LocalTime),
                                 qint32(extra));
                return true;
            }
            case TagString: {
                if (!out) {
                    std::string_view b;
                    return bytes(b);
                }
                QString s;
                if (!text(s)) return false;
                *out = Value(std::move(s));
                return true;
            }
            case TagList: {
                if (!count(n)) return false;
                if (!out) {
                    for (quint64 i = 0; i < n; ++i)
                        if (!value(nullptr, depth + 1)) return false;
                    return true;
                }
                ValueList list;
                list.reserve(qsizetype(n));
                for (quint64 i = 0; i < n; ++i) {
                    Value e;
                    if (!value(e, depth + 1)) return false;
                    list.append(std::move(e));
                }
                *out = Value(list);
                return true;
            }
            case TagMap: {
                if (!out) return checkEntries(depth + 1, nullptr);
                ValueMap map;
                if (!entries(map, depth + 1)) return false;
                *out = Value(map);
                return true;
            }
            default:
                m_error = StoreError{StatusCode::Unimplemented,
                                     QStringLiteral("Unrecognized type: %1").arg(tag)};
                return false;
        }
    }
    bool entries(Fields& map, int depth) {
        QList<Fields::Entry> read;
        qsizetype kept = 0;
        if (!entriesInto(read, depth, kept)) return false;
        map = Fields::fromOrderedEntries(std::move(read));
        return true;
    }
    // Appends a map's entries to `out` in name order, `kept` of them. On
    // failure `out` may hold part of them.
    bool entriesInto(QList<Fields::Entry>& out, int depth, qsizetype& kept) {
        quint64 n;
        if (!count(n)) return false;
        const qsizetype start = out.size();
        // A read's shared array is sized by its caller; growing it here by
        // exactly one record at a time would copy it over and over.
        if (start == 0) out.reserve(qsizetype(n));
        // Records are written in name order, which for ASCII names is the
        // order of their bytes; one that is not still reads, a repeated name
        // keeping its last value.
        bool ordered = true;
        std::string_view previous;
        for (quint64 i = 0; i < n; ++i) {
            Fields::Entry& e = out.emplaceBack();
            std::string_view name;
            if (!key(e.name, name, size_t(i)) || !value(e.value, depth)) return false;
            ordered = inOrder(ordered, i, previous, name);
        }
        kept = qsizetype(n);
        if (!ordered) {
            kept = Fields::normalize(out.data() + start, kept);
            out.resize(start + kept);
        }
        return true;
    }
    // Checks a map's entries as entriesInto reads them, giving each one's
    // name and stored value to `found` if there is one. Completes with
    // whether the names are ASCII and in order, none repeated.
    bool checkEntries(int depth, QList<StoredEntry>* found, bool* plain = nullptr) {
        quint64 n;
        if (!count(n)) return false;
        if (found) found->reserve(qsizetype(n));
        bool ordered = true;
        std::string_view previous;
        for (quint64 i = 0; i < n; ++i) {
            std::string_view name;
            if (!bytes(name)) return false;
            const char* start = position();
            if (!value(nullptr, depth)) return false;
            if (found) found->append({name, StoredValue(start, position() - start)});
            ordered = inOrder(ordered, i, previous, name);
        }
        if (plain) *plain = ordered;
        return true;
    }
    bool damaged() {
        if (!m_error)
            m_error = StoreError{StatusCode::DataLoss, QStringLiteral("damaged document record")};
        return false;
    }

private:
    // Whether the names so far are still ASCII and in byte order (which for
    // ASCII is name order), `name` being the i-th; `previous` moves on.
    static bool inOrder(bool ordered, quint64 i, std::string_view& previous,
                        std::string_view name) {
        if (ordered) ordered = (i == 0 || previous < name) && SharedTexts::isAscii(name);
        previous = name;
        return ordered;
    }

    const quint8* m_p;
    const quint8* m_end;
    SharedTexts* m_texts;
    std::optional<StoreError> m_error;

public:
    SharedTexts* texts() const { return m_texts; }
};

void appendChecksum(QByteArray& out) {
    const quint32 sum = crc32(out.constData(), out.size());
    for (int i = 0; i < checksumSize; ++i) out.append(char(quint8(sum >> (8 * i))));
}

}  // namespace

QByteArray encodeFields(const Fields& fields) {
    QByteArray out;
    out.append(char(checkedFormat));
    putVarint(out, quint64(fields.size()));
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        putText(out, it.key());
        putValue(out, it.value());
    }
    appendChecksum(out);
    return out;
}

namespace {
// Checks a record's checksum and format; leaves `size` without the checksum
// and `r` after the version byte.
StoreResult<void> openRecord(const char* data, qsizetype& size, Reader& r) {
    if (size > 0 && quint8(data[0]) == checkedFormat) {
        if (size < 1 + checksumSize)
            return storeError(StatusCode::DataLoss, QStringLiteral("damaged document record"));
        size -= checksumSize;
        const auto* stored = reinterpret_cast<const quint8*>(data + size);
        quint32 sum = 0;
        for (int i = 0; i < checksumSize; ++i) sum |= quint32(stored[i]) << (8 * i);
        if (sum != crc32(data, size))
            return storeError(StatusCode::DataLoss,
                              QStringLiteral("damaged document record (checksum mismatch)"));
    }
    r = Reader(data, size, r.texts());
    quint8 version = 0;
    if (!r.byte(version)) return std::unexpected(*r.error());
    if (version != plainFormat && version != checkedFormat)
        return storeError(StatusCode::Unimplemented,
                          QStringLiteral("Unrecognized type: record format %1").arg(version));
    return {};
}

// Checks a record's checksum and format, then reads its fields with
// `read(reader, result)`, which must take every byte.
template <typename Result, typename Read>
StoreResult<Result> readRecord(const char* data, qsizetype size, SharedTexts* texts, Read read) {
    Reader r(data, size, texts);
    if (auto opened = openRecord(data, size, r); !opened) return std::unexpected(opened.error());
    Result result{};
    if (!read(r, result)) return std::unexpected(*r.error());
    if (!r.atEnd()) r.damaged();
    if (r.error()) return std::unexpected(*r.error());
    return result;
}

// Checks a record's checksum and format, then reads its fields into `out`.
StoreResult<qsizetype> decodeRecord(const char* data, qsizetype size, SharedTexts* texts,
                                    QList<Fields::Entry>& out) {
    return readRecord<qsizetype>(data, size, texts, [&out](Reader& r, qsizetype& kept) {
        return r.entriesInto(out, 0, kept);
    });
}

// A stored value's reader, after its tag.
Reader afterTag(std::string_view bytes) {
    return Reader(bytes.data() + 1, qsizetype(bytes.size()) - 1, nullptr);
}
}  // namespace

bool StoredValue::isText() const { return quint8(m_bytes.front()) == TagString; }

std::string_view StoredValue::textBytes() const {
    std::string_view b;
    afterTag(m_bytes).bytes(b);
    return b;
}

bool StoredValue::isInteger() const { return quint8(m_bytes.front()) == TagInteger; }

qint64 StoredValue::integer() const {
    quint64 n = 0;
    afterTag(m_bytes).fixed(n);
    return qint64(n);
}

bool StoredValue::isScalar() const {
    switch (quint8(m_bytes.front())) {
        case TagString:
        case TagList:
        case TagMap:
            return false;
        default:
            return true;
    }
}

Value StoredValue::value() const {
    Value v;
    Reader(m_bytes.data(), qsizetype(m_bytes.size()), nullptr).value(v, 0);
    return v;
}

void StoredValue::appendOrderKey(QByteArray& out) const {
    if (!isText()) {
        store::appendOrderKey(out, value());
        return;
    }
    QByteArray scratch;
    appendTextOrderKey(out, textAsRead(textBytes(), scratch));
}

QByteArrayView textAsRead(std::string_view stored, QByteArray& scratch) {
    const QByteArrayView bytes(stored.data(), qsizetype(stored.size()));
    if (SharedTexts::isAscii(stored)) return bytes;
    // fromUtf8 gives valid UTF-8 back as it is, apart from the mark.
    if (bytes.isValidUtf8() && !bytes.startsWith("\xef\xbb\xbf")) return bytes;
    scratch = QString::fromUtf8(bytes).toUtf8();
    return scratch;
}

StoreResult<bool> recordEntries(const char* data, qsizetype size, QList<StoredEntry>& entries) {
    entries.resize(0);  // keeps its room
    return readRecord<bool>(data, size, nullptr, [&entries](Reader& r, bool& plain) {
        return r.checkEntries(0, &entries, &plain);
    });
}

StoreResult<Fields> decodeFields(const char* data, qsizetype size, SharedTexts* texts) {
    QList<Fields::Entry> entries;
    const auto kept = decodeRecord(data, size, texts, entries);
    if (!kept) return std::unexpected(kept.error());
    return Fields::fromOrderedEntries(std::move(entries));
}

StoreResult<qsizetype> decodeFieldsInto(const char* data, qsizetype size, SharedTexts* texts,
                                        QList<Fields::Entry>& block) {
    const qsizetype start = block.size();
    auto kept = decodeRecord(data, size, texts, block);
    if (!kept) block.resize(start);
    return kept;
}

StoreResult<QByteArray> spliceFields(const char* data, qsizetype size, const Fields& changes) {
    Reader r(data, size, nullptr);
    if (auto opened = openRecord(data, size, r); !opened) return std::unexpected(opened.error());
    quint64 n;
    if (!r.count(n)) return std::unexpected(*r.error());
    // Each entry as it is stored (name and value), by name; of a name stored
    // twice, the last, as a read takes it.
    QMap<QString, QByteArray> entries;
    for (quint64 i = 0; i < n; ++i) {
        const char* start = r.position();
        QString name;
        std::string_view nameBytes;
        Value value;
        if (!r.key(name, nameBytes, size_t(i)) || !r.value(value, 0))
            return std::unexpected(*r.error());
        entries.insert(name, QByteArray(start, r.position() - start));
    }
    if (!r.atEnd()) r.damaged();
    if (r.error()) return std::unexpected(*r.error());
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        QByteArray entry;
        putText(entry, it.key());
        putValue(entry, it.value());
        entries.insert(it.key(), entry);
    }
    QByteArray out;
    out.append(char(checkedFormat));
    putVarint(out, quint64(entries.size()));
    for (const QByteArray& entry : std::as_const(entries)) out.append(entry);
    appendChecksum(out);
    return out;
}

}  // namespace korvane::store::local
