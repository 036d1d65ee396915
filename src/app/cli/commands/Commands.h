// SPDX-License-Identifier: GPL-3.0-or-later
// parvolink-cli's commands, one file each, each made by a function named after it
// (MakeDiscover): adding one is a line here, in the order the help lists them.
#pragma once

#include <memory>

#include "app/cli/Command.h"

#define PARVOLINK_COMMANDS(X) \
    X(Discover)               \
    X(ConfigGet)              \
    X(ConfigSet)              \
    X(ConfigReset)            \
    X(Snmpv3List)             \
    X(Snmpv3Set)              \
    X(Snmpv3Context)          \
    X(Snmpv3Reset)            \
    X(Snmpv3Verify)           \
    X(Upgrade)                \
    X(Status)                 \
    X(NutConfig)              \
    X(Audit)                  \
    X(Backup)                 \
    X(Restore)

namespace parvolink::cli::commands {

#define PARVOLINK_COMMAND_MADE(name) std::unique_ptr<Command> Make##name();
PARVOLINK_COMMANDS(PARVOLINK_COMMAND_MADE)
#undef PARVOLINK_COMMAND_MADE

}  // namespace parvolink::cli::commands
