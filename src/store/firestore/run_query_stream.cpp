/*
 * Hands one received gRPC message to its decoder as a single run of bytes, read in place when it
 * lies in one slice and joined in the message's own string otherwise.
 */
#include "store/firestore/run_query_stream.h"

#include <grpcpp/support/slice.h>

#include <vector>

namespace korvane::store::firestore {

void readRunQueryMessage(grpc::ByteBuffer& buffer, RunQueryMessage& message) {
    grpc::Slice whole;
    if (buffer.TrySingleSlice(&whole).ok()) {
        message.decoded =
            message.decoder.decode({reinterpret_cast<const char*>(whole.begin()), whole.size()});
    } else {
        std::vector<grpc::Slice> pieces;
        if (buffer.Dump(&pieces).ok()) {
            // The string still holds the last message that came in pieces; without clearing, its
            // bytes would precede this one's.
            message.joined.clear();
            for (const auto& piece : pieces)
                message.joined.append(reinterpret_cast<const char*>(piece.begin()), piece.size());
            message.decoded = message.decoder.decode(message.joined);
        } else {
            message.decoded = storeError(StatusCode::DataLoss,
                                         QStringLiteral("Malformed RunQuery response: unreadable"));
        }
    }
    // The slices go back now, not when the next message replaces them.
    buffer.Clear();
}

}  // namespace korvane::store::firestore
