#pragma once

#include <QTest>
#include <functional>

namespace korvane::testing {

// For checks that something does not happen: waits for the sign that it did
// happen, up to a bound far above the time it takes when it does (a loopback
// request or a queued signal arrives within milliseconds, sanitizers and all).
// True when the sign showed, so a check reads EXPECT_FALSE(happensWithin(...)).
inline constexpr int kNothingHappensMs = 1000;

inline bool happensWithin(const std::function<bool()>& sign, int ms = kNothingHappensMs) {
    return QTest::qWaitFor(sign, ms);
}

}  // namespace korvane::testing
