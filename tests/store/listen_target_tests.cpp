// A Listen target's state, fed with response sequences a server may send;
// no network.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/firestore/firestore_codec.h"
#include "store/firestore/listen_target.h"

namespace korvane::testing {
namespace {

using namespace korvane::store;
using namespace korvane::store::firestore;
using Kind = DocumentChange::Kind;

constexpr qint32 kTarget = 1;
const QString kField = QStringLiteral("n");

std::string nameOf(const std::string& id) {
    return "projects/p/databases/(default)/documents/c/" + id;
}

v1::ListenResponse targetChange(v1::TargetChange::TargetChangeType type,
                                std::vector<qint32> ids = {kTarget}, bool readTime = false,
                                std::string token = {}) {
    v1::ListenResponse r;
    auto* change = r.mutable_target_change();
    change->set_target_change_type(type);
    for (const qint32 id : ids) change->add_target_ids(id);
    if (readTime) change->mutable_read_time()->set_seconds(1);
    change->set_resume_token(std::move(token));
    return r;
}

// The whole stream at a consistent snapshot.
v1::ListenResponse snapshot(std::string token = {}) {
    return targetChange(v1::TargetChange::NO_CHANGE, {}, true, std::move(token));
}

// A document in the target (a value of kField unless `n` is negative: then
// without it), written at `time`.
v1::ListenResponse document(const std::string& id, int n, qint64 time = 1,
                            std::vector<qint32> ids = {kTarget}, std::vector<qint32> removed = {}) {
    v1::ListenResponse r;
    auto* change = r.mutable_document_change();
    auto* doc = change->mutable_document();
    doc->set_name(nameOf(id));
    if (n >= 0) encodeValue(Value(n), &(*doc->mutable_fields())["n"]);
    encodeValue(Value(QStringLiteral("x")), &(*doc->mutable_fields())["other"]);
    doc->mutable_update_time()->set_seconds(time);
    for (const qint32 t : ids) change->add_target_ids(t);
    for (const qint32 t : removed) change->add_removed_target_ids(t);
    return r;
}

v1::ListenResponse deleted(const std::string& id) {
    v1::ListenResponse r;
    r.mutable_document_delete()->set_document(nameOf(id));
    r.mutable_document_delete()->add_removed_target_ids(kTarget);
    return r;
}

v1::ListenResponse removed(const std::string& id) {
    v1::ListenResponse r;
    r.mutable_document_remove()->set_document(nameOf(id));
    r.mutable_document_remove()->add_removed_target_ids(kTarget);
    return r;
}

v1::ListenResponse existence(int count) {
    v1::ListenResponse r;
    r.mutable_filter()->set_target_id(kTarget);
    r.mutable_filter()->set_count(count);
    return r;
}

using Sequence = std::vector<v1::ListenResponse>;

// Feeds the responses; the steps that asked for something, in order.
std::vector<ListenStep> feed(ListenTarget& target, const Sequence& responses) {
    std::vector<ListenStep> steps;
    for (const auto& r : responses) {
        auto step = target.take(r);
        if (step.delivers() || step.consistent || step.restart) steps.push_back(std::move(step));
    }
    return steps;
}

// The first set, as the emulator and the service both send it.
Sequence initial(const std::vector<std::pair<std::string, int>>& documents) {
    Sequence s{targetChange(v1::TargetChange::ADD)};
    for (const auto& [id, n] : documents) s.push_back(document(id, n));
    s.push_back(targetChange(v1::TargetChange::CURRENT, {kTarget}, true));
    s.push_back(snapshot());
    return s;
}

std::vector<std::string> idsOf(const QList<DocumentData>& documents) {
    std::vector<std::string> ids;
    for (const auto& d : documents) ids.push_back(d.id.toStdString());
    return ids;
}

using Changes = std::set<std::pair<Kind, std::string>>;

Changes changesOf(const ListenStep& step) {
    Changes out;
    for (const auto& c : step.changes) out.insert({c.kind, c.document.id.toStdString()});
    return out;
}

TEST(ListenTarget, FirstSetComesWholeAndOrderedAtTheFirstConsistentSnapshot) {
    ListenTarget target(kField, kTarget);
    // Before CURRENT the set is not complete, whatever snapshot the stream reaches.
    auto steps = feed(target, {targetChange(v1::TargetChange::ADD), document("b", 2),
                               document("d", 1), snapshot(), document("a", 1), document("c", -1)});
    EXPECT_TRUE(steps.empty());
    steps = feed(target, {targetChange(v1::TargetChange::CURRENT, {kTarget}, true)});
    EXPECT_TRUE(steps.empty()) << "a target's own read time is no snapshot of the stream";
    steps = feed(target, {snapshot()});
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_TRUE(steps[0].snapshot);
    // Ties by id; the document without the field is not in the set.
    EXPECT_EQ(idsOf(*steps[0].snapshot), (std::vector<std::string>{"a", "d", "b"}));
    EXPECT_EQ(steps[0].snapshot->front().updateTime, 1000000000);
    EXPECT_TRUE(steps[0].changes.isEmpty());
}

TEST(ListenTarget, LaterStepsBringOnlyRealChanges) {
    const auto reset = [](Sequence documents) {
        Sequence s{targetChange(v1::TargetChange::RESET)};
        s.insert(s.end(), documents.begin(), documents.end());
        s.push_back(targetChange(v1::TargetChange::CURRENT, {kTarget}, true));
        return s;
    };
    const struct {
        const char* what;
        Sequence responses;  // after the set {a 1, b 2, c 3}, before a snapshot
        Changes want;
    } cases[] = {
        {"reset, resent unchanged",
         reset({document("a", 1), document("b", 2), document("c", 3)}),
         {}},
        {"reset, resent with one change",
         reset({document("a", 1), document("b", 5, 2), document("c", 3)}),
         {{Kind::Changed, "b"}}},
        {"reset, written again with the same fields",
         reset({document("a", 1), document("b", 2, 7), document("c", 3)}),
         {{Kind::Changed, "b"}}},
        {"reset, one gone", reset({document("a", 1), document("c", 3)}), {{Kind::Removed, "b"}}},
        {"reset, one without the field",
         reset({document("a", 1), document("b", -1, 2), document("c", 3)}),
         {{Kind::Removed, "b"}}},
        {"reset, one more",
         reset({document("a", 1), document("b", 2), document("c", 3), document("d", 0, 2)}),
         {{Kind::Added, "d"}}},
        {"added", {document("d", 4, 2)}, {{Kind::Added, "d"}}},
        {"changed", {document("a", 9, 2)}, {{Kind::Changed, "a"}}},
        {"sent again unchanged", {document("a", 1)}, {}},
        {"changed, then back", {document("a", 9, 2), document("a", 1)}, {}},
        {"deleted", {deleted("c")}, {{Kind::Removed, "c"}}},
        {"removed from the target", {removed("c")}, {{Kind::Removed, "c"}}},
        {"no longer in the target", {document("c", 3, 2, {}, {kTarget})}, {{Kind::Removed, "c"}}},
        {"lost the field", {document("c", -1, 2)}, {{Kind::Removed, "c"}}},
        {"another target's document", {document("e", 1, 2, {7})}, {}},
        {"deleted, unknown", {deleted("zz")}, {}},
        {"added, then deleted", {document("d", 4, 2), deleted("d")}, {}},
        {"deleted, then added again", {deleted("a"), document("a", 1, 3)}, {{Kind::Changed, "a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListenTarget target(kField, kTarget);
        ASSERT_EQ(feed(target, initial({{"a", 1}, {"b", 2}, {"c", 3}})).size(), 1u);
        // Nothing applies before the stream's next snapshot.
        EXPECT_TRUE(feed(target, c.responses).empty());
        const auto steps = feed(target, {snapshot()});
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_TRUE(steps[0].consistent);
        EXPECT_FALSE(steps[0].snapshot);
        EXPECT_EQ(changesOf(steps[0]), c.want);
        EXPECT_EQ(steps[0].delivers(), !c.want.empty());
        for (const auto& change : steps[0].changes)
            if (change.kind != Kind::Removed) {
                EXPECT_TRUE(change.document.fields.contains(kField));
            }
    }
}

TEST(ListenTarget, ResetIsAppliedOnlyOnceTheTargetIsCurrentAgain) {
    ListenTarget target(kField, kTarget);
    feed(target, initial({{"a", 1}, {"b", 2}}));
    // Half the set resent: a snapshot now would wrongly remove "b".
    auto steps =
        feed(target, {targetChange(v1::TargetChange::RESET), document("a", 1), snapshot()});
    EXPECT_TRUE(steps.empty());
    steps = feed(target, {document("b", 2), targetChange(v1::TargetChange::CURRENT), snapshot()});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(steps[0].changes.isEmpty());
}

TEST(ListenTarget, RemoveWithACauseFailsTheTarget) {
    ListenTarget target(kField, kTarget);
    feed(target, initial({{"a", 1}}));
    auto remove = targetChange(v1::TargetChange::REMOVE);
    remove.mutable_target_change()->mutable_cause()->set_code(7);
    remove.mutable_target_change()->mutable_cause()->set_message("denied");
    const auto steps = feed(target, {remove});
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_TRUE(steps[0].failure);
    EXPECT_EQ(steps[0].failure->code, StatusCode::PermissionDenied);
    EXPECT_EQ(steps[0].failure->message, QStringLiteral("denied"));
    // Nothing more comes of the target.
    EXPECT_TRUE(feed(target, {document("b", 2, 2), snapshot()}).empty());
}

TEST(ListenTarget, RemoveWithoutACauseFollowsTheTargetAnew) {
    ListenTarget target(kField, kTarget);
    feed(target, initial({{"a", 1}}));
    const auto steps = feed(target, {targetChange(v1::TargetChange::REMOVE)});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(steps[0].restart);
    EXPECT_FALSE(steps[0].failure);
}

TEST(ListenTarget, ADocumentTheStoreCannotKeepFailsTheTarget) {
    ListenTarget target(kField, kTarget);
    auto odd = document("a", 1);
    (*odd.mutable_document_change()->mutable_document()->mutable_fields())["b"].set_bytes_value(
        "x");
    const auto steps = feed(target, {targetChange(v1::TargetChange::ADD), odd});
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_TRUE(steps[0].failure);
    EXPECT_EQ(steps[0].failure->message, QStringLiteral("Unrecognized type: bytes_value"));
}

TEST(ListenTarget, ExistenceFilterMismatchFollowsTheTargetAnewWithoutAToken) {
    ListenTarget target(kField, kTarget);
    Sequence first = initial({{"a", 1}, {"b", 2}});
    first.back() = snapshot("token-1");
    feed(target, first);
    ASSERT_EQ(target.resumeToken(), "token-1");
    // Counted with the changes still buffered.
    EXPECT_TRUE(feed(target, {document("c", 3, 2), existence(3)}).empty());
    auto steps = feed(target, {deleted("a"), existence(3)});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(steps[0].restart);
    EXPECT_TRUE(target.resumeToken().empty());
    // The new stream's set replaces the held one.
    steps = feed(target, initial({{"b", 2}, {"c", 3}}));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(changesOf(steps[0]), (Changes{{Kind::Removed, "a"}, {Kind::Added, "c"}}));
}

TEST(ListenTarget, ResumeTokenCountsOnceItsSnapshotIsHandedOn) {
    ListenTarget target(kField, kTarget);
    feed(target,
         {targetChange(v1::TargetChange::ADD, {kTarget}, false, "t0"), document("a", 1),
          document("b", 2), targetChange(v1::TargetChange::CURRENT, {kTarget}, true, "t1")});
    EXPECT_TRUE(target.resumeToken().empty());
    feed(target, {snapshot()});
    EXPECT_EQ(target.resumeToken(), "t1");
    // A token ahead of what was handed on is not kept; an empty one keeps the last.
    feed(target,
         {document("c", 3, 2), targetChange(v1::TargetChange::NO_CHANGE, {kTarget}, false, "t2")});
    EXPECT_EQ(target.resumeToken(), "t1");
    feed(target, {targetChange(v1::TargetChange::NO_CHANGE, {7}, false, "other target")});
    // Resumed: the buffered change is dropped (the server sends it again), and
    // what comes adds to the set instead of replacing it.
    target.restart();
    auto steps = feed(target, {targetChange(v1::TargetChange::ADD), document("c", 3, 2),
                               targetChange(v1::TargetChange::CURRENT), snapshot()});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(changesOf(steps[0]), (Changes{{Kind::Added, "c"}}));
    EXPECT_EQ(target.resumeToken(), "t1");
}

TEST(ListenTarget, RestartWithoutATokenReplacesTheSet) {
    ListenTarget target(kField, kTarget);
    feed(target, initial({{"a", 1}, {"b", 2}}));
    target.restart();
    // Sent again after a break: the set as it is now, without "a".
    const auto steps = feed(target, initial({{"b", 2}, {"c", 3}}));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(changesOf(steps[0]), (Changes{{Kind::Removed, "a"}, {Kind::Added, "c"}}));
    EXPECT_EQ(target.size(), 2);
}

TEST(ListenBackoff, DoublesFromOneSecondToThirtyWithJitter) {
    const struct {
        int attempt;
        double jitter;
        qint64 ms;
    } cases[] = {
        {1, 0.5, 1000},  {1, 0.0, 800},   {1, 1.0, 1200},  {2, 0.5, 2000},   {3, 0.5, 4000},
        {5, 0.5, 16000}, {6, 0.5, 30000}, {6, 0.0, 24000}, {40, 1.0, 30000}, {0, 0.5, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempt);
        EXPECT_EQ(listenBackoff(c.attempt, c.jitter).count(), c.ms);
    }
}

TEST(ListenBackoff, OnlyPassingFaultsAreRetried) {
    for (const auto code :
         {StatusCode::Aborted, StatusCode::Cancelled, StatusCode::Unknown,
          StatusCode::DeadlineExceeded, StatusCode::ResourceExhausted, StatusCode::Internal,
          StatusCode::Unavailable, StatusCode::Unauthenticated})
        EXPECT_TRUE(isRetryableListenCode(code)) << statusName(code).toStdString();
    for (const auto code :
         {StatusCode::InvalidArgument, StatusCode::NotFound, StatusCode::PermissionDenied,
          StatusCode::FailedPrecondition, StatusCode::Unimplemented, StatusCode::DataLoss})
        EXPECT_FALSE(isRetryableListenCode(code)) << statusName(code).toStdString();
}

}  // namespace
}  // namespace korvane::testing
