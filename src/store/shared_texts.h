#pragma once

#include <QString>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::store {

// The texts that come with document after document of a read: field names,
// and short values such as a status, a type or a place. Each is made once and
// then shared, instead of a copy of its own in every document. Both tables
// are direct-mapped by a hash of the bytes, so a text that never comes again
// (an id, a description) costs one look-up and nothing grows. One object
// serves one thread.
class SharedTexts {
public:
    SharedTexts() = default;
    // The recent names point into the tables.
    SharedTexts(const SharedTexts&) = delete;
    SharedTexts& operator=(const SharedTexts&) = delete;

    // A field name: kept from the first time, as names always come again.
    // `position` is its place among the fields of its document.
    QString name(std::string_view utf8, size_t position = 0);
    // A value text, shared once it has come twice lately. `ascii` says that
    // every byte is below 0x80; other texts and long ones are made anew.
    QString text(std::string_view utf8, bool ascii);
    // The same, finding out itself whether the bytes are ASCII.
    QString text(std::string_view utf8) { return text(utf8, isAscii(utf8)); }

    static bool isAscii(std::string_view bytes);
    // A text of bytes that are valid UTF-8 (any bytes for fromUtf8's rules).
    static QString textOf(std::string_view utf8, bool ascii);

private:
    static constexpr size_t kSlots = 1024;
    static constexpr size_t kLongest = 64;

    // The bytes are kept beside the text: a hit is then one memcmp.
    struct Kept {
        size_t hash = 0;
        std::string utf8;
        QString text;
        bool is(size_t h, std::string_view bytes) const {
            return hash == h && utf8.size() == bytes.size() && !text.isNull() &&
                   (bytes.empty() || std::memcmp(utf8.data(), bytes.data(), bytes.size()) == 0);
        }
    };
    std::vector<Kept> m_names = std::vector<Kept>(kSlots);
    std::vector<Kept> m_values = std::vector<Kept>(kSlots);
    std::vector<size_t> m_seen = std::vector<size_t>(kSlots);
    // The name slot last used at each place of a document.
    static constexpr size_t kRecent = 32;
    Kept* m_recentNames[kRecent] = {};
};

}  // namespace korvane::store
