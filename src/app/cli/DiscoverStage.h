// SPDX-License-Identifier: GPL-3.0-or-later
// The discover a run begins with when it lists the cards (discover), or finds those it was
// given by MAC address or all of them (--all-discovered): the sweep, the cards it found added
// to the run in the order of their addresses, a record for each MAC address not found.
#pragma once

#include <functional>

#include "app/cli/Stages.h"

namespace parvolink::cli {

class DiscoverStage : public Stage {
public:
    // Starts the sweep: false, with the run's exit code set and the reason said, when it
    // cannot start (nothing is printed on standard output then).
    bool Begin(RunState& run, std::function<void()> done);
    void Start(RunState& run, std::function<void()> done) override {
        static_cast<void>(Begin(run, std::move(done)));
    }

private:
    // Says how long a sweep of network takes; false (bad usage) for one too large unasked.
    static bool SweepMayStart(RunState& run, const Ipv4Network& network);
    void Ended(RunState& run);
    // A record for each card named by a MAC address that the discover did not find.
    static void ReportMacsNotFound(RunState& run, const std::vector<bool>& found);

    std::function<void()> done_;
};

}  // namespace parvolink::cli
