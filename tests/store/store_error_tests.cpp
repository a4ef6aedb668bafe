/*
 * Checks the two renderings of a StoreError: text(), a short line for the user, and detail(), the
 * status name followed by the full message. An error built directly from a code and a message
 * shows that message only in detail(), while one made by ownStoreError() shows it in both.
 */
#include <gtest/gtest.h>

#include "store/store_error.h"
#include "support/qt_printers.h"

namespace korvane::testing {

using namespace korvane::store;

// What a user reads after a failure's lead-in: one short line naming the
// status, never the service's multi-line detail.
TEST(StoreErrorText, ShortForTheUserWithTheDetailKeptApart) {
    const QString grpcDetail = QStringLiteral(
        "failed to connect to all addresses; last error: UNKNOWN: "
        "ipv4:127.0.0.1:1: Failed to connect to remote host: Connection refused\nretry later");
    const struct {
        StatusCode code;
        const char* text;
    } cases[] = {
        {StatusCode::Unavailable, "The document store could not be reached (UNAVAILABLE)"},
        {StatusCode::DeadlineExceeded,
         "The document store did not answer in time (DEADLINE_EXCEEDED)"},
        {StatusCode::PermissionDenied, "The document store denied access (PERMISSION_DENIED)"},
        {StatusCode::Unknown, "The document store failed (UNKNOWN)"},
        {static_cast<StatusCode>(42), "The document store failed (STATUS_42)"},
    };
    // Code 42 has no name, so its number stands in, as STATUS_42. The detail is checked by its
    // ending alone here; its exact form follows below.
    for (const auto& c : cases) {
        const StoreError error{c.code, grpcDetail};
        EXPECT_EQ(error.text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(error.detail().endsWith(grpcDetail)) << error.detail().toStdString();
    }
    EXPECT_EQ(StoreError({StatusCode::Unavailable, grpcDetail}).detail(),
              QStringLiteral("UNAVAILABLE: ") + grpcDetail);
    // With an empty message the status name stands alone, without the colon and space.
    EXPECT_EQ(StoreError({StatusCode::DataLoss, QString()}).detail(), QStringLiteral("DATA_LOSS"));

    // The program's own texts are already written for the user.
    const StoreError own =
        ownStoreError(StatusCode::InvalidArgument, QStringLiteral("Unknown type: QRect")).error();
    EXPECT_EQ(own.text(), QStringLiteral("Unknown type: QRect"));
    EXPECT_EQ(own.detail(), QStringLiteral("INVALID_ARGUMENT: Unknown type: QRect"));
}

}  // namespace korvane::testing
