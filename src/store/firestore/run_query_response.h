#pragma once

// A RunQuery response read straight from the bytes the server sent into the
// store's documents, with no protobuf message in between. The bytes are
// read by protobuf's wire rules, so that whatever protobuf would accept
// reads the same here: unknown fields are skipped, the last of a repeated
// single field wins, an embedded message sent twice is merged, a map entry
// without a key has the empty key and a later entry for a key replaces an
// earlier one, texts must be valid UTF-8 and messages nest at most 100 deep.

#include <memory>
#include <optional>
#include <string_view>

#include "store/backend.h"

namespace korvane::store::firestore {

// Decodes the responses of one read. Short texts that repeat from document
// to document (a status, a priority) are made once and shared by the
// documents of the read.
class RunQueryDecoder {
public:
    RunQueryDecoder();
    ~RunQueryDecoder();
    RunQueryDecoder(const RunQueryDecoder&) = delete;
    RunQueryDecoder& operator=(const RunQueryDecoder&) = delete;

    // The document the response carries, or nothing for a response without
    // one (the server's progress reports). Bytes that are not a well-formed
    // response (cut short, an overlong number, a length past the end, a
    // group, invalid UTF-8, nesting too deep) fail with DATA_LOSS; a value
    // the store cannot keep fails as decodeValue fails.
    StoreResult<std::optional<DocumentData>> decode(std::string_view bytes);

    struct Texts;  // the shared texts, kept with the decoder

private:
    const std::unique_ptr<Texts> m_texts;
};

}  // namespace korvane::store::firestore
