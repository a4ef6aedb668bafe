#include "store/firestore/run_query_stream.h"

#include <grpcpp/support/slice.h>

#include <vector>

namespace korvane::store::firestore {

grpc::Status readRunQueryMessage(grpc::ByteBuffer& buffer, RunQueryMessage& message) {
    grpc::Slice whole;
    if (buffer.TrySingleSlice(&whole).ok()) {
        message.decoded =
            message.decoder.decode({reinterpret_cast<const char*>(whole.begin()), whole.size()});
    } else {
        std::vector<grpc::Slice> pieces;
        if (buffer.Dump(&pieces).ok()) {
            message.joined.clear();
            for (const auto& piece : pieces)
                message.joined.append(reinterpret_cast<const char*>(piece.begin()), piece.size());
            message.decoded = message.decoder.decode(message.joined);
        } else {
            message.decoded = storeError(StatusCode::DataLoss,
                                         QStringLiteral("Malformed RunQuery response: unreadable"));
        }
    }
    // gRPC lets go of the buffer after this call without freeing it: the
    // reader of a message frees it, as protobuf's own reader does.
    buffer.Clear();
    return grpc::Status::OK;
}

}  // namespace korvane::store::firestore
