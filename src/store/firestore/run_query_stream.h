#pragma once

// RunQuery's responses as the gRPC read hands them over, as bytes: decoded
// straight from them (RunQueryDecoder), never through protobuf messages.

#include <grpcpp/support/byte_buffer.h>

#include <optional>
#include <string>

#include "store/backend.h"
#include "store/firestore/run_query_response.h"

namespace korvane::store::firestore {

// The RunQuery method as the service names it on the wire.
inline constexpr char kRunQueryMethod[] = "/google.firestore.v1.Firestore/RunQuery";

struct RunQueryMessage {
    // The last message read. A message that does not decode is held here
    // as its error, for the read to report: it ends the stream itself.
    StoreResult<std::optional<DocumentData>> decoded;
    // A message that arrived in several pieces, joined; kept from one
    // message to the next so that its memory is reused.
    std::string joined;
    RunQueryDecoder decoder;  // one per read
};

// Decodes `buffer` into `message` and empties the buffer, so that the next
// message can be read into it.
void readRunQueryMessage(grpc::ByteBuffer& buffer, RunQueryMessage& message);

}  // namespace korvane::store::firestore
