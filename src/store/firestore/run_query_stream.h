#pragma once

// RunQuery's responses as the gRPC read hands them over: decoded straight
// from the message's bytes (RunQueryDecoder), never through protobuf
// messages.

#include <grpcpp/impl/serialization_traits.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/status.h>

#include <optional>
#include <string>

#include "store/backend.h"
#include "store/firestore/run_query_response.h"

namespace korvane::store::firestore {

// The RunQuery method as the service names it on the wire.
inline constexpr char kRunQueryMethod[] = "/google.firestore.v1.Firestore/RunQuery";

struct RunQueryMessage {
    // The last message read. A message that does not decode is held here
    // as its error, and the read itself succeeds: gRPC would otherwise end
    // the stream with a status that says nothing of what was wrong.
    StoreResult<std::optional<DocumentData>> decoded;
    // A message that arrived in several pieces, joined; kept from one
    // message to the next so that its memory is reused.
    std::string joined;
    RunQueryDecoder decoder;  // one per read
};

// Decodes `buffer` into `message` and empties the buffer; always OK (see
// RunQueryMessage::decoded).
grpc::Status readRunQueryMessage(grpc::ByteBuffer& buffer, RunQueryMessage& message);

}  // namespace korvane::store::firestore

template <>
class grpc::SerializationTraits<korvane::store::firestore::RunQueryMessage> {
public:
    // Only read: the client never sends a response.
    static grpc::Status Serialize(const korvane::store::firestore::RunQueryMessage&,
                                  grpc::ByteBuffer*, bool*) {
        return {grpc::StatusCode::UNIMPLEMENTED, "a RunQuery response is never sent"};
    }
    static grpc::Status Deserialize(grpc::ByteBuffer* buffer,
                                    korvane::store::firestore::RunQueryMessage* message) {
        return korvane::store::firestore::readRunQueryMessage(*buffer, *message);
    }
};
