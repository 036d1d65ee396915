// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/snmp/RetryTimer.h"

#include <algorithm>
#include <cmath>

namespace parvolink::snmp {

// The wait starts at initialMs, or 1 when it is zero or negative. The floor is the smaller of that
// and kFloorMs, so a short timeout is never raised, and the ceiling is kCeilingFactor times it.
// For example, 1000 gives a floor of 200 and a ceiling of 4000.
RetryTimer::RetryTimer(int initialMs)
    : initial_(std::max(initialMs, 1)),
      floor_(std::min<Millis>(initial_, kFloorMs)),
      ceiling_(initial_ * kCeilingFactor),
      timeout_(initial_) {}

void RetryTimer::Sample(Millis roundTripMs) {
    const auto sample = static_cast<double>(std::max<Millis>(roundTripMs, 0));
    if (!measured_) {
        smoothed_ = sample;
        // The first sample is taken as the estimate, with half of it as its variation: a 100 ms
        // round trip gives 100 + 4 × 50 = 300 ms.
        variation_ = sample / 2;
        measured_ = true;
    } else {
        // RFC 6298's gains: the variation first, from the estimate before this sample.
        variation_ = 0.75 * variation_ + 0.25 * std::abs(smoothed_ - sample);
        smoothed_ = 0.875 * smoothed_ + 0.125 * sample;
    }
    const auto wait = static_cast<Millis>(std::ceil(smoothed_ + 4 * variation_));
    timeout_ = std::clamp(wait, floor_, ceiling_);
}

RetryTimer::Millis RetryTimer::Wait(int tryNumber) const {
    Millis wait = timeout_;
    // The doubling stops once the ceiling is reached, so a large tryNumber cannot overflow wait.
    for (int i = 0; i < tryNumber && wait < ceiling_; ++i) {
        wait *= 2;
    }
    return std::min(wait, ceiling_);
}

}  // namespace parvolink::snmp
