#include "store/shared_texts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace korvane::store {

namespace {

// Characters kept for the whole run. A text made over them shares them
// without a reference count, as a literal does, so that documents on several
// threads can copy and drop a shared name at once without contending for one
// counter. Bounded: past its limit, a table's texts are counted as usual.
// Names and values have tables of their own, so that values, which may be
// many, never leave the few names without room.
class LastingTexts {
public:
    static LastingTexts& forNames() {
        static auto* texts = new LastingTexts(64 * 1024);  // never freed: texts outlive main
        return *texts;
    }
    static LastingTexts& forValues() {
        static auto* texts = new LastingTexts(1024 * 1024);
        return *texts;
    }

    QString keep(const QString& text) {
        const size_t n = size_t(text.size());
        std::lock_guard lock(m_mutex);
        if (n == 0 || m_used + n > m_most) return text;
        if (m_blocks.empty() || m_free < n) {
            const size_t size = std::max(n, kBlock);
            m_blocks.push_back(std::make_unique<char16_t[]>(size));
            m_next = m_blocks.back().get();
            m_free = size;
        }
        char16_t* at = m_next;
        std::memcpy(at, text.utf16(), n * sizeof(char16_t));
        m_next += n;
        m_free -= n;
        m_used += n;
        return QString::fromRawData(reinterpret_cast<const QChar*>(at), qsizetype(n));
    }

private:
    static constexpr size_t kBlock = 16 * 1024;

    explicit LastingTexts(size_t most) : m_most(most) {}

    const size_t m_most;  // characters
    std::mutex m_mutex;
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    char16_t* m_next = nullptr;
    size_t m_free = 0;
    size_t m_used = 0;
};

}  // namespace

bool SharedTexts::isAscii(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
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
    if (recent && recent->utf8 == utf8) return recent->text;
    const size_t hash = std::hash<std::string_view>()(utf8);
    Kept& kept = m_names[hash % kSlots];
    recent = &kept;
    if (kept.is(hash, utf8)) return kept.text;
    kept.hash = hash;
    kept.utf8.assign(utf8);
    kept.text = LastingTexts::forNames().keep(textOf(utf8, isAscii(utf8)));
    return kept.text;
}

QString SharedTexts::text(std::string_view utf8, bool ascii) {
    if (!ascii || utf8.size() > kLongest) return textOf(utf8, ascii);
    const size_t hash = std::hash<std::string_view>()(utf8);
    const size_t at = hash % kSlots;
    Kept& kept = m_values[at];
    if (kept.is(hash, utf8)) return kept.text;
    if (std::exchange(m_seen[at], hash) != hash) return textOf(utf8, true);
    kept.hash = hash;
    kept.utf8.assign(utf8);
    kept.text = LastingTexts::forValues().keep(textOf(utf8, true));
    return kept.text;
}

}  // namespace korvane::store
