#include "core/row_block.h"

#include <algorithm>
#include <cstring>

namespace korvane::core {

// A row in its chunk, at an offset a multiple of 4: the number of its parts,
// the end of each part after this header (4 bytes each), then the parts'
// bytes, padded to a multiple of 4.
struct RowBlock::Chunk {
    explicit Chunk(qsizetype size) : data(new char[size_t(size)]), capacity(size) {}
    std::unique_ptr<char[]> data;
    qsizetype capacity = 0;
    qsizetype used = 0;
};

namespace {

constexpr qsizetype kSmallestChunk = 64 * 1024;
constexpr qsizetype kLargestChunk = 4 * 1024 * 1024;

quint32 load32(const char* at) {
    quint32 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void store32(char* at, quint32 v) { std::memcpy(at, &v, sizeof v); }

qsizetype headerSize(qsizetype parts) { return 4 + 4 * parts; }

qsizetype padded(qsizetype size) { return (size + 3) & ~qsizetype(3); }

// The whole size of the entry at `entry`.
qsizetype entrySize(const char* entry) {
    const quint32 parts = load32(entry);
    const quint32 end = parts == 0 ? 0 : load32(entry + 4 + 4 * (parts - 1));
    return padded(headerSize(parts) + end);
}

bool isAscii(QByteArrayView bytes) {
    unsigned char any = 0;
    for (const char c : bytes) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

}  // namespace

int compareBytes(QByteArrayView a, QByteArrayView b) {
    const qsizetype common = std::min(a.size(), b.size());
    // memcmp is given no empty view's null pointer.
    if (const int c = common ? std::memcmp(a.data(), b.data(), size_t(common)) : 0; c != 0)
        return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void EntryTexts::addPart(QStringView text) {
    // Nearly every text is ASCII: copied a byte a character without a
    // conversion's own array.
    const qsizetype start = m_bytes.size();
    char16_t any = 0;
    for (const QChar c : text) any |= c.unicode();
    if (any < 0x80) {
        m_bytes.resize(start + text.size());
        char* to = m_bytes.data() + start;
        for (const QChar c : text) *to++ = char(c.unicode());
    } else {
        m_bytes.append(text.toUtf8());
    }
    endPart();
}

EntryTexts EntryTexts::of(QByteArrayView id, QByteArrayView key, const Row& row) {
    EntryTexts texts;
    texts.addPart(id);
    texts.addPart(key);
    for (const QString& cell : row) texts.addPart(QStringView(cell));
    return texts;
}

RowBlock::RowBlock() : m_token(std::make_shared<int>(0)) {}
RowBlock::~RowBlock() = default;
RowBlock::RowBlock(RowBlock&&) noexcept = default;
RowBlock& RowBlock::operator=(RowBlock&&) noexcept = default;
RowBlock::Compaction::~Compaction() = default;

char* RowBlock::room(qsizetype size, Address& at) {
    if (m_chunks.isEmpty() || m_chunks.last()->capacity - m_chunks.last()->used < size) {
        // Chunks grow with the block, so that a million rows take a few
        // hundred of them and a list of ten one small one.
        const qsizetype wanted = std::clamp(m_held / 8, kSmallestChunk, kLargestChunk);
        m_chunks.append(std::make_shared<Chunk>(std::max(wanted, size)));
    }
    Chunk& chunk = *m_chunks.last();
    at = {quint32(m_chunks.size() - 1), quint32(chunk.used)};
    char* into = chunk.data.get() + chunk.used;
    chunk.used += size;
    m_held += size;
    return into;
}

RowBlock::Handle RowBlock::add(const EntryTexts& texts) {
    // The search text goes after the cells: lower-cased a byte at a time
    // when they are ASCII, which nearly every row is, and by the full rule
    // otherwise.
    Q_ASSERT(texts.parts() >= 2);  // an id and an order key, if empty
    const qsizetype cells = texts.parts() - 2;
    const QByteArrayView joined = QByteArrayView(texts.bytes()).sliced(texts.end(1));
    QByteArray wide;
    const bool ascii = isAscii(joined);
    if (!ascii) wide = QString::fromUtf8(joined).toLower().toUtf8();
    const qsizetype parts = 2 + cells + 1;
    const qsizetype dataSize = texts.bytes().size() + (ascii ? joined.size() : wide.size());
    Address at;
    char* e = room(padded(headerSize(parts) + dataSize), at);
    store32(e, quint32(parts));
    char* ends = e + 4;
    for (qsizetype i = 0; i < parts - 1; ++i) store32(ends + 4 * i, texts.end(i));
    store32(ends + 4 * (parts - 1), quint32(dataSize));
    char* data = e + headerSize(parts);
    std::memcpy(data, texts.bytes().constData(), size_t(texts.bytes().size()));
    char* search = data + texts.bytes().size();
    if (ascii) {
        for (const char c : joined) *search++ = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    } else {
        std::memcpy(search, wide.constData(), size_t(wide.size()));
    }
    if (!m_free.isEmpty()) {
        const Handle handle = m_free.takeLast();
        m_where[handle] = at;
        return handle;
    }
    m_where.append(at);
    return Handle(m_where.size() - 1);
}

void RowBlock::retire(Handle row) {
    const qsizetype size = entrySize(entry(row));
    m_retired += size;
    if (m_compacting >= 0) m_retiredSince += size;
    m_where[row] = kFree;
    m_free.append(row);
}

RowBlock::Handle RowBlock::absorb(RowBlock&& other) {
    Q_ASSERT(other.m_compacting < 0);
    const Handle offset = Handle(m_where.size());
    const quint32 shift = quint32(m_chunks.size());
    // Later rows go into chunks of their own rather than after the other's.
    if (!other.m_chunks.isEmpty()) {
        m_chunks.append(other.m_chunks);
        m_chunks.last()->capacity = m_chunks.last()->used;
    }
    m_where.reserve(m_where.size() + other.m_where.size());
    for (Address at : std::as_const(other.m_where)) {
        if (!(at == kFree)) at.chunk += shift;
        m_where.append(at);
    }
    for (const Handle h : std::as_const(other.m_free)) m_free.append(h + offset);
    m_held += other.m_held;
    m_retired += other.m_retired;
    other = RowBlock();
    return offset;
}

const char* RowBlock::entry(Handle row) const {
    const Address at = m_where.at(row);
    return m_chunks.at(at.chunk)->data.get() + at.offset;
}

qsizetype RowBlock::parts(Handle row) const { return load32(entry(row)); }

QByteArrayView RowBlock::part(Handle row, qsizetype i) const {
    const char* e = entry(row);
    const char* ends = e + 4;
    const quint32 start = i == 0 ? 0 : load32(ends + 4 * (i - 1));
    const quint32 end = load32(ends + 4 * i);
    return QByteArrayView(e + headerSize(load32(e)) + start, end - start);
}

Row RowBlock::row(Handle handle) const {
    Row row;
    const qsizetype count = cellCount(handle);
    row.reserve(count);
    for (qsizetype c = 0; c < count; ++c) row.append(cellText(handle, c));
    return row;
}

std::shared_ptr<RowBlock::Compaction> RowBlock::beginCompactionIfWasteful() {
    if (m_compacting >= 0 || m_retired < kSmallestChunk || m_retired * 2 < m_held) return nullptr;
    auto job = std::make_shared<Compaction>();
    job->token = m_token;
    job->from = m_chunks;
    job->where = m_where;
    // Later rows go into chunks of their own, which the compaction leaves alone.
    if (!m_chunks.isEmpty()) m_chunks.last()->capacity = m_chunks.last()->used;
    m_compacting = m_chunks.size();
    m_retiredSince = 0;
    return job;
}

void RowBlock::compact(Compaction& job) {
    RowBlock into;
    job.moved.resize(job.where.size());
    for (qsizetype h = 0; h < job.where.size(); ++h) {
        const Address at = job.where.at(h);
        if (at == kFree) {
            job.moved[h] = kFree;
            continue;
        }
        const char* old = job.from.at(at.chunk)->data.get() + at.offset;
        const qsizetype size = entrySize(old);
        std::memcpy(into.room(size, job.moved[h]), old, size_t(size));
    }
    job.into = std::move(into.m_chunks);
}

std::shared_ptr<RowBlock::Compaction> RowBlock::finishCompaction(std::shared_ptr<Compaction> job) {
    if (!job || job->token.lock() != m_token || m_compacting < 0) return job;
    // A handle whose row is the one the compaction copied goes to the copy;
    // any other was retired meanwhile, or names a later row in a later chunk.
    const quint32 shift = quint32(job->into.size()) - quint32(m_compacting);
    const qsizetype copied = job->where.size();
    for (qsizetype h = 0; h < m_where.size(); ++h) {
        Address& at = m_where[h];
        if (at == kFree) continue;
        if (h < copied && at == job->where.at(h))
            at = job->moved.at(h);
        else
            at.chunk += shift;
    }
    QList<std::shared_ptr<Chunk>> chunks = std::exchange(job->into, {});
    qsizetype held = 0;
    for (const auto& chunk : chunks) held += chunk->used;
    for (qsizetype i = m_compacting; i < m_chunks.size(); ++i) {
        held += m_chunks.at(i)->used;
        chunks.append(m_chunks.at(i));
    }
    // The old chunks go with the job.
    job->from = std::exchange(m_chunks, std::move(chunks));
    m_held = held;
    m_retired = m_retiredSince;
    m_compacting = -1;
    m_retiredSince = 0;
    return job;
}

RowBlock::Snapshot RowBlock::snapshot(const QList<Handle>& handles) const {
    Snapshot s;
    s.m_chunks = m_chunks;
    s.m_addresses.reserve(handles.size());
    for (const Handle h : handles) s.m_addresses.append(m_where.at(h));
    return s;
}

qsizetype RowBlock::Snapshot::cellCount(qsizetype i) const {
    const Address at = m_addresses.at(i);
    return load32(m_chunks.at(at.chunk)->data.get() + at.offset) - 3;
}

QByteArrayView RowBlock::Snapshot::cell(qsizetype i, qsizetype column) const {
    const Address at = m_addresses.at(i);
    const char* e = m_chunks.at(at.chunk)->data.get() + at.offset;
    const quint32 parts = load32(e);
    if (column < 0 || column + 3 >= qsizetype(parts)) return {};
    const char* ends = e + 4;
    const quint32 start = load32(ends + 4 * (column + 1));
    const quint32 end = load32(ends + 4 * (column + 2));
    return QByteArrayView(e + headerSize(parts) + start, end - start);
}

void RowBlock::Snapshot::cells(qsizetype i, QVarLengthArray<QByteArrayView, 16>& out) const {
    const Address at = m_addresses.at(i);
    const char* e = m_chunks.at(at.chunk)->data.get() + at.offset;
    const quint32 parts = load32(e);
    const char* ends = e + 4;
    const char* data = e + headerSize(parts);
    quint32 start = load32(ends + 4);  // the cells begin where the key ends
    for (quint32 part = 2; part + 1 < parts; ++part) {
        const quint32 end = load32(ends + 4 * part);
        out.append(QByteArrayView(data + start, end - start));
        start = end;
    }
}

}  // namespace korvane::core
