// A RunQuery response from the server, decoded as the client does. Whatever
// the bytes, decoding either fails with an error value or gives values that
// survive being written back.
#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>

#include "store/firestore/firestore_codec.h"

using namespace korvane::store;
using namespace korvane::store::firestore;

// Parsing invalid UTF-8 logs a line per input; the time goes to fuzzing instead.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    v1::RunQueryResponse response;
    if (!response.ParseFromArray(data, int(size)) || !response.has_document()) return 0;
    const auto read = decodeDocument(response.document());
    if (!read) return 0;

    v1::Document written;
    written.set_name(response.document().name());
    encodeFields(read->fields, written.mutable_fields());
    const auto again = decodeDocument(written);
    if (!again || again->id != read->id || again->fields.keys() != read->fields.keys())
        __builtin_trap();
    for (auto it = read->fields.cbegin(); it != read->fields.cend(); ++it) {
        if (compareValues(it.value(), again->fields.value(it.key())) != 0) __builtin_trap();
        (void)it.value().displayText();
    }

    if (!read->fields.isEmpty()) {
        QList<DocumentData> documents{*read, *again, DocumentData{QStringLiteral("x"), {}}};
        orderByField(documents, read->fields.cbegin().key());
        if (documents.size() != 2) __builtin_trap();
    }
    return 0;
}
