/*
 * Turns UTF-8 bytes into QStrings and hands out the kept one when the same bytes come again. A
 * text that hashes to a taken slot may overwrite it, so a collision costs a new conversion but
 * never gives a wrong text. Names are kept at first sight, values only when their hash was also
 * the last one noted for the slot.
 */
#include "store/shared_texts.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

namespace korvane::store {

bool SharedTexts::isAscii(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        // Bytes from 0x80 up have the top bit set, so one mask tests eight at once, whatever the
        // byte order.
        if (word & 0x8080808080808080u) return false;
    }
    for (; i < n; ++i)
        if (p[i] >= 0x80) return false;
    return true;
}

QString SharedTexts::textOf(std::string_view utf8, bool ascii) {
    return ascii ? QString::fromLatin1(utf8.data(), qsizetype(utf8.size()))
                 : QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString SharedTexts::name(std::string_view utf8, size_t position) {
    // Documents of a collection mostly share their names in the same order:
    // the name last seen at this place is checked before any hashing.
    Kept*& recent = m_recentNames[position % kRecent];
    // Another name may have taken the slot since, hence the comparison of the bytes.
    if (recent && recent->utf8 == utf8) return recent->text;
    const size_t hash = std::hash<std::string_view>()(utf8);
    Kept& kept = m_names[hash % kSlots];
    recent = &kept;
    if (kept.is(hash, utf8)) return kept.text;
    kept.hash = hash;
    kept.utf8.assign(utf8);
    kept.text = textOf(utf8, isAscii(utf8));
    return kept.text;
}

QString SharedTexts::text(std::string_view utf8, bool ascii) {
    if (!ascii || utf8.size() > kLongest) return textOf(utf8, ascii);
    const size_t hash = std::hash<std::string_view>()(utf8);
    const size_t at = hash % kSlots;
    Kept& kept = m_values[at];
    if (kept.is(hash, utf8)) return kept.text;
    // A, A keeps the text at the second call; A, B, A in one slot keeps none.
    if (std::exchange(m_seen[at], hash) != hash) return textOf(utf8, true);
    kept.hash = hash;
    kept.utf8.assign(utf8);
    kept.text = textOf(utf8, true);
    return kept.text;
}

}  // namespace korvane::store
