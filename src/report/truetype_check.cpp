/*
 * Checks the structure of a TrueType font before its tables are read. looksLikeTrueType() goes
 * from the header to the table directory, then to the sizes that the tables imply for each other,
 * and last to the character map. compositeParts() separately walks the component records of one
 * glyph. Both read through FontData, whose bounds checks turn a read past the end into an empty
 * optional.
 */
#include "report/truetype_check.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <optional>

namespace korvane::report {

namespace {

// Held in 64 bits so that the sum of two 32-bit values from the file cannot wrap around.
struct Table {
    quint64 offset = 0;
    quint64 length = 0;
};

// A big-endian view that does not own the bytes, so the QByteArray must outlive it. With 10 bytes,
// u16(8) reads the last two and u16(9) gives nothing.
class FontData {
public:
    explicit FontData(const QByteArray& bytes)
        : m_data(reinterpret_cast<const uchar*>(bytes.constData())),
          m_size(quint64(bytes.size())) {}

    quint64 size() const { return m_size; }
    std::optional<quint16> u16(quint64 at) const {
        if (at + 2 > m_size) return std::nullopt;
        return qFromBigEndian<quint16>(m_data + at);
    }
    std::optional<quint32> u32(quint64 at) const {
        if (at + 4 > m_size) return std::nullopt;
        return qFromBigEndian<quint32>(m_data + at);
    }
    bool tagIs(quint64 at, const char* tag) const {
        return at + 4 <= m_size && std::equal(m_data + at, m_data + at + 4, tag);
    }

private:
    const uchar* m_data;
    quint64 m_size;
};

// A Windows Unicode (platform 3, encoding 1) map of format 4 inside the cmap table.
bool hasUnicodeMap(const FontData& font, const Table& cmap) {
    const auto count = font.u16(cmap.offset + 2);
    // Four bytes of header and eight per record: three records need 28 bytes.
    if (!count || 4 + quint64(*count) * 8 > cmap.length) return false;
    for (quint16 i = 0; i < *count; ++i) {
        const quint64 record = cmap.offset + 4 + quint64(i) * 8;
        const auto platform = font.u16(record);
        const auto encoding = font.u16(record + 2);
        const auto offset = font.u32(record + 4);
        if (!platform || !encoding || !offset || *platform != 3 || *encoding != 1) continue;
        // The record's offset counts from the start of the cmap table, and the map must also end
        // inside that table.
        const quint64 at = cmap.offset + *offset;
        const auto format = font.u16(at);
        const auto length = font.u16(at + 2);
        if (format && length && *format == 4 && *length >= 16 &&
            at + *length <= cmap.offset + cmap.length)
            return true;
    }
    return false;
}

}  // namespace

std::vector<quint16> compositeParts(const QByteArray& bytes, quint64 offset, quint64 length) {
    // Component flags: arguments are words, a scale, an x and y scale, a 2 by 2
    // matrix, more components follow.
    constexpr quint16 kWordArgs = 0x0001, kScale = 0x0008, kMoreComponents = 0x0020,
                      kXYScale = 0x0040, kMatrix = 0x0080;
    const FontData font(bytes);
    const quint64 end = offset + length;
    std::vector<quint16> parts;
    const auto contours = font.u16(offset);
    // The contour count is signed, and its top bit marks a composite glyph: 0xFFFF (-1) goes on,
    // 0x0002 is a simple glyph and gives an empty list.
    if (length < 10 || end > font.size() || !contours || !(*contours & 0x8000)) return parts;
    quint64 at = offset + 10;  // past the glyph header
    for (;;) {
        const auto flags = font.u16(at);
        const auto glyph = font.u16(at + 2);
        if (!flags || !glyph || at + 4 > end) break;
        parts.push_back(*glyph);
        // Steps over flags, glyph index and arguments, then any scale. Flags 0x0021 (word
        // arguments, more to come) move 8 bytes on. Each round moves at least 6 bytes, so the loop
        // ends even if the "more" flag is always set.
        at += 4 + ((*flags & kWordArgs) ? 4 : 2);
        if (*flags & kScale)
            at += 2;
        else if (*flags & kXYScale)
            at += 4;
        else if (*flags & kMatrix)
            at += 8;
        if (!(*flags & kMoreComponents)) break;
    }
    return parts;
}

bool looksLikeTrueType(const QByteArray& bytes) {
    const FontData font(bytes);
    const auto version = font.u32(0);
    const auto tableCount = font.u16(4);
    if (!version || (*version != 0x00010000u && *version != 0x74727565u /* 'true' */)) return false;
    // A 12-byte header and 16 bytes per table: nine tables need 156 bytes. The unchecked reads of
    // directory records below rely on this.
    if (!tableCount || *tableCount == 0 || 12 + quint64(*tableCount) * 16 > font.size())
        return false;

    // The tables the writer reads, with the least length its fields need.
    struct Needed {
        const char* tag;
        quint64 minLength;
        Table table;
        bool found;
    };
    // The order matters, because the code below picks tables by position.
    std::array<Needed, 9> needed = {{{"head", 54, {}, false},
                                     {"hhea", 36, {}, false},
                                     {"maxp", 6, {}, false},
                                     {"cmap", 4, {}, false},
                                     {"hmtx", 4, {}, false},
                                     {"loca", 4, {}, false},
                                     {"glyf", 0, {}, false},
                                     {"name", 6, {}, false},
                                     {"OS/2", 10, {}, false}}};
    for (quint16 i = 0; i < *tableCount; ++i) {
        const quint64 record = 12 + quint64(i) * 16;
        const Table table{*font.u32(record + 8), *font.u32(record + 12)};
        // Applies to tables the writer does not need as well. If a tag occurs twice, the later
        // record wins.
        if (table.offset + table.length > font.size()) return false;
        for (Needed& n : needed) {
            if (font.tagIs(record, n.tag)) {
                n.table = table;
                n.found = true;
            }
        }
    }
    for (const Needed& n : needed)
        if (!n.found || n.table.length < n.minLength) return false;

    const Table& head = needed[0].table;
    const Table& hhea = needed[1].table;
    const Table& maxp = needed[2].table;
    const Table& hmtx = needed[4].table;
    const Table& loca = needed[5].table;
    // These reads cannot come back empty, as the least lengths above cover them: hhea's 36 bytes,
    // for example, include the two at 34.
    const quint64 glyphs = *font.u16(maxp.offset + 4);
    const quint64 metrics = *font.u16(hhea.offset + 34);
    const quint16 longOffsets = *font.u16(head.offset + 50);
    if (glyphs == 0 || metrics == 0 || metrics > glyphs) return false;
    // Full metrics take 4 bytes and the remaining glyphs 2 each: 100 glyphs with 40 metrics need
    // 160 + 120 = 280 bytes.
    if (hmtx.length < metrics * 4 + (glyphs - metrics) * 2) return false;
    // loca has one entry more than there are glyphs, so 100 glyphs need 404 bytes with long
    // offsets or 202 with short ones.
    if (loca.length < (glyphs + 1) * (longOffsets ? 4 : 2)) return false;
    return hasUnicodeMap(font, needed[3].table);
}

}  // namespace korvane::report
