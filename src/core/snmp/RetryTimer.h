// SPDX-License-Identifier: GPL-3.0-or-later
// How long to wait for an agent before asking again, learned from the answers of the run as
// TCP learns its retransmission timeout (RFC 6298): a smoothed round trip and its variation,
// the wait doubled for each try of the same request. On a quiet network the waits shrink to
// what the agents need; on a loaded machine or a busy network they grow, so that a slow agent
// is asked again later rather than called silent. No clock: the caller says what it measured.
#pragma once

#include <cstdint>

namespace parvolink::snmp {

class RetryTimer {
public:
    using Millis = std::int64_t;

    // initialMs: the wait before anything was measured (the user's timeout). The wait never
    // falls below the shorter of it and kFloorMs, nor rises above kCeilingFactor times it.
    explicit RetryTimer(int initialMs);

    // A round trip measured: a request sent once, or the try an answer names.
    void Sample(Millis roundTripMs);
    // The wait after the try-th sending of a request (0 for the first), backed off.
    Millis Wait(int tryNumber) const;
    // The wait for a first try now.
    Millis timeout() const { return timeout_; }

    static constexpr Millis kFloorMs = 200;
    static constexpr int kCeilingFactor = 4;

private:
    Millis initial_;
    Millis floor_;
    Millis ceiling_;
    Millis timeout_;
    double smoothed_ = 0;
    double variation_ = 0;
    bool measured_ = false;
};

}  // namespace parvolink::snmp
