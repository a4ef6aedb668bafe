// A RunQuery response from the server, read straight from its bytes as the
// read does. Whatever the bytes, reading them fails with an error value or
// gives a document; whenever protobuf parses the same bytes, both readings
// agree: the same document, or both failing.
#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/firestore/firestore_codec.h"
#include "store/firestore/run_query_response.h"

using namespace korvane::store;
using namespace korvane::store::firestore;

namespace {

template <typename Map>
bool sameFields(const Map& a, const Map& b);

bool same(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    if (a.kind() == Value::Kind::List) {
        const auto &x = a.toList(), &y = b.toList();
        if (x.size() != y.size()) return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i])) return false;
        return true;
    }
    if (a.kind() == Value::Kind::Map) return sameFields(a.toMap(), b.toMap());
    return compareValues(a, b) == 0;
}

template <typename Map>
bool sameFields(const Map& a, const Map& b) {
    if (a.size() != b.size()) return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto found = b.constFind(it.key());
        if (found == b.cend() || !same(it.value(), *found)) return false;
    }
    return true;
}

// Groups are refused although protobuf skips them: the service never sends one.
bool refusedAGroup(const StoreError& error) {
    return error.code == StatusCode::DataLoss &&
           error.message.endsWith(QStringLiteral("a wire type the service does not send"));
}

}  // namespace

// Parsing invalid UTF-8 logs a line per input; the time goes to fuzzing instead.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One decoder for every input, as one read decodes many responses.
    static RunQueryDecoder decoder;
    const auto read = decoder.decode({reinterpret_cast<const char*>(data), size});

    v1::RunQueryResponse response;
    if (!response.ParseFromArray(data, int(size))) {
        if (read || read.error().code != StatusCode::DataLoss) __builtin_trap();
        return 0;
    }
    if (!read && refusedAGroup(read.error())) return 0;
    if (!response.has_document()) {
        if (!read || read->has_value()) __builtin_trap();
        return 0;
    }
    const auto want = decodeDocument(response.document());
    if (read.has_value() != want.has_value()) __builtin_trap();
    if (!want) return 0;
    if (!read->has_value() || (*read)->id != want->id || !sameFields((*read)->fields, want->fields))
        __builtin_trap();
    return 0;
}
