// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/window/RequestEngine.h"

namespace parvolink::testing {

// Where the engine stands, as the window's user sees it: a dialog due on the next tick, a
// write's answer awaited, or neither ("Idle", while a read may still be awaited).
inline std::string Pending(const RequestEngine& engine) {
    if (engine.dialogDue()) {
        return *engine.dialogDue() == Step::Configure ? "ConfigureReady" : "Snmpv3Ready";
    }
    const auto awaited = engine.awaits();
    if (!awaited || !RulesOf(*awaited).writes) {
        return "Idle";
    }
    switch (*awaited) {
        case Step::SetConfigure:
            return "AwaitingSetConfigure";
        case Step::SetSnmpv3:
            return "AwaitingSetSnmpv3";
        default:
            return "AwaitingUpgrade";
    }
}

}  // namespace parvolink::testing
