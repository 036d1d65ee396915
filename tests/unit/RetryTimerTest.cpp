// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/snmp/RetryTimer.h"

namespace parvolink::snmp {
namespace {

TEST(RetryTimerTest, UnmeasuredItWaitsTheUsersTimeoutDoublingEachTry) {
    const RetryTimer timer(1000);
    EXPECT_EQ(timer.Wait(0), 1000);
    EXPECT_EQ(timer.Wait(1), 2000);
    EXPECT_EQ(timer.Wait(2), 4000);
    EXPECT_EQ(timer.Wait(9), 4000);  // never more than four times the timeout
}

// A quiet network: the waits shrink to the floor, so a silent agent costs less than the
// user's timeout; a loaded one: they grow with the round trips measured, up to the ceiling.
TEST(RetryTimerTest, WaitsFollowTheRoundTripsMeasured) {
    struct Case {
        const char* network;
        std::vector<RetryTimer::Millis> samples;
        RetryTimer::Millis first;
    };
    const std::vector<Case> cases = {
        {"quiet", std::vector<RetryTimer::Millis>(50, 2), RetryTimer::kFloorMs},
        {"steady 700 ms", std::vector<RetryTimer::Millis>(200, 700), 700},
        {"loaded, 1.5 to 3.5 s", {1500, 3500, 1500, 3500, 1500, 3500, 1500, 3500}, 4000},
        {"one slow among quick", {5, 5, 5, 5, 5, 5, 5, 5, 900}, 1013},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        RetryTimer timer(1000);
        for (const auto sample : c.samples) {
            timer.Sample(sample);
        }
        EXPECT_EQ(timer.timeout(), c.first);
        EXPECT_EQ(timer.Wait(1), std::min<RetryTimer::Millis>(2 * c.first, 4000));
    }
}

TEST(RetryTimerTest, AShortTimeoutOfTheUsersIsItsOwnFloor) {
    RetryTimer timer(50);
    timer.Sample(0);
    EXPECT_EQ(timer.timeout(), 50);
    timer.Sample(-5);  // a clock that stepped back is no round trip below zero
    EXPECT_EQ(timer.timeout(), 50);
    EXPECT_EQ(RetryTimer(0).Wait(0), 1);
}

}  // namespace
}  // namespace parvolink::snmp
