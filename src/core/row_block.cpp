#include "core/row_block.h"

#include <algorithm>
#include <cstring>

namespace korvane::core {

// An entry, at an offset a multiple of 8 in its chunk: where it went when
// its chunk was compacted (8 bytes, written by the compaction only), the
// number of its parts (4), the end of each part after the header (4 each),
// then the parts' bytes, padded to a multiple of 8.
struct RowBlock::Chunk {
    explicit Chunk(qsizetype size) : data(new char[size_t(size)]), capacity(size) {}
    std::unique_ptr<char[]> data;
    qsizetype capacity = 0;
    qsizetype used = 0;
};

namespace {

constexpr qsizetype kForward = 8;
constexpr qsizetype kSmallestChunk = 64 * 1024;
constexpr qsizetype kLargestChunk = 4 * 1024 * 1024;

quint32 load32(const char* at) {
    quint32 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void store32(char* at, quint32 v) { std::memcpy(at, &v, sizeof v); }

qsizetype headerSize(qsizetype parts) { return kForward + 4 + 4 * parts; }

qsizetype padded(qsizetype size) { return (size + 7) & ~qsizetype(7); }

// The whole size of the entry at `entry`.
qsizetype entrySize(const char* entry) {
    const quint32 parts = load32(entry + kForward);
    const quint32 end = parts == 0 ? 0 : load32(entry + kForward + 4 + 4 * (parts - 1));
    return padded(headerSize(parts) + end);
}

bool isAscii(QByteArrayView bytes) {
    unsigned char any = 0;
    for (const char c : bytes) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

}  // namespace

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

RowBlock::Address RowBlock::add(const EntryTexts& texts) {
    // The search text goes after the cells: lower-cased a byte at a time
    // when they are ASCII, which nearly every row is, and by the full rule
    // otherwise.
    Q_ASSERT(texts.parts() >= 2);  // an id and an order key, if empty
    const qsizetype cells = texts.parts() - 2;
    const qsizetype cellsStart = texts.end(1);
    const QByteArrayView joined = QByteArrayView(texts.bytes()).sliced(cellsStart);
    QByteArray wide;
    const bool ascii = isAscii(joined);
    if (!ascii) wide = QString::fromUtf8(joined).toLower().toUtf8();
    const qsizetype searchSize = ascii ? joined.size() : wide.size();
    const qsizetype parts = 2 + cells + 1;
    const qsizetype dataSize = texts.bytes().size() + searchSize;
    Address at;
    char* e = room(padded(headerSize(parts) + dataSize), at);
    std::memset(e, 0, kForward);
    store32(e + kForward, quint32(parts));
    char* ends = e + kForward + 4;
    for (qsizetype i = 0; i < parts - 1; ++i) store32(ends + 4 * i, texts.end(i));
    store32(ends + 4 * (parts - 1), quint32(dataSize));
    char* data = e + headerSize(parts);
    std::memcpy(data, texts.bytes().constData(), size_t(texts.bytes().size()));
    char* search = data + texts.bytes().size();
    if (ascii) {
        for (const char c : joined)
            *search++ = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    } else {
        std::memcpy(search, wide.constData(), size_t(wide.size()));
    }
    return at;
}

void RowBlock::retire(Address at) {
    const qsizetype size = entrySize(entry(at));
    m_retired += size;
    if (m_compacting >= 0) m_retiredSince += size;
}

const char* RowBlock::entry(Address at) const {
    return m_chunks.at(at.chunk)->data.get() + at.offset;
}

qsizetype RowBlock::parts(Address at) const { return load32(entry(at) + kForward); }

QByteArrayView RowBlock::part(Address at, qsizetype i) const {
    const char* e = entry(at);
    const char* ends = e + kForward + 4;
    const quint32 start = i == 0 ? 0 : load32(ends + 4 * (i - 1));
    const quint32 end = load32(ends + 4 * i);
    return QByteArrayView(e + headerSize(load32(e + kForward)) + start, end - start);
}

QByteArrayView RowBlock::joinedCells(Address at) const {
    const qsizetype last = parts(at) - 1;
    const QByteArrayView first = part(at, 2 <= last ? 2 : last);
    const QByteArrayView search = part(at, last);
    return QByteArrayView(first.data(), search.data() - first.data());
}

Row RowBlock::row(Address at) const {
    Row row;
    const qsizetype count = cellCount(at);
    row.reserve(count);
    for (qsizetype c = 0; c < count; ++c) row.append(cellText(at, c));
    return row;
}

bool RowBlock::wantsCompaction() const {
    return m_compacting < 0 && m_retired >= kSmallestChunk && m_retired * 2 >= m_held;
}

std::shared_ptr<RowBlock::Compaction> RowBlock::beginCompaction(QList<Address> live) {
    auto job = std::make_shared<Compaction>();
    job->token = m_token;
    job->from = m_chunks;
    job->live = std::move(live);
    // Later rows go into chunks of their own, which the compaction leaves alone.
    if (!m_chunks.isEmpty()) m_chunks.last()->capacity = m_chunks.last()->used;
    m_compacting = m_chunks.size();
    m_retiredSince = 0;
    return job;
}

void RowBlock::compact(Compaction& job) {
    RowBlock into;
    for (const Address& at : std::as_const(job.live)) {
        char* old = job.from.at(at.chunk)->data.get() + at.offset;
        const qsizetype size = entrySize(old);
        Address moved;
        char* copy = into.room(size, moved);
        std::memcpy(copy, old, size_t(size));
        // Read by Remap once the compaction is finished; no reader of the
        // row looks at these bytes.
        std::memcpy(old, &moved, sizeof moved);
    }
    job.into = std::move(into.m_chunks);
    job.live = {};
}

std::optional<RowBlock::Remap> RowBlock::finishCompaction(Compaction& job) {
    if (job.token.lock() != m_token || m_compacting < 0) return std::nullopt;
    Remap remap;
    remap.m_old = m_chunks.mid(0, m_compacting);
    remap.m_newCount = job.into.size();
    QList<std::shared_ptr<Chunk>> chunks = std::move(job.into);
    qsizetype held = 0;
    for (const auto& chunk : chunks) held += chunk->used;
    for (qsizetype i = m_compacting; i < m_chunks.size(); ++i) {
        held += m_chunks.at(i)->used;
        chunks.append(m_chunks.at(i));
    }
    job.from = {};
    m_chunks = std::move(chunks);
    m_held = held;
    m_retired = m_retiredSince;
    m_compacting = -1;
    m_retiredSince = 0;
    return remap;
}

void RowBlock::abandonCompaction() {
    m_compacting = -1;
    m_retiredSince = 0;
    // A later compaction must not take this one's result.
    m_token = std::make_shared<int>(0);
}

RowBlock::Address RowBlock::Remap::operator()(Address at) const {
    if (at.chunk >= quint32(m_old.size()))
        return {quint32(at.chunk - m_old.size() + m_newCount), at.offset};
    Address moved;
    std::memcpy(&moved, m_old.at(at.chunk)->data.get() + at.offset, sizeof moved);
    return moved;
}

RowBlock::Snapshot RowBlock::snapshot(QList<Address> addresses) const {
    Snapshot s;
    s.m_chunks = m_chunks;
    s.m_addresses = std::move(addresses);
    return s;
}

qsizetype RowBlock::Snapshot::cellCount(qsizetype i) const {
    const Address at = m_addresses.at(i);
    return load32(m_chunks.at(at.chunk)->data.get() + at.offset + kForward) - 3;
}

QByteArrayView RowBlock::Snapshot::cell(qsizetype i, qsizetype column) const {
    const Address at = m_addresses.at(i);
    const char* e = m_chunks.at(at.chunk)->data.get() + at.offset;
    const quint32 parts = load32(e + kForward);
    if (column + 3 > qsizetype(parts)) return {};
    const char* ends = e + kForward + 4;
    const quint32 start = load32(ends + 4 * (column + 1));
    const quint32 end = load32(ends + 4 * (column + 2));
    return QByteArrayView(e + headerSize(parts) + start, end - start);
}

}  // namespace korvane::core
