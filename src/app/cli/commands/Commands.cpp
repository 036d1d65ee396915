// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/commands/Commands.h"

namespace parvolink::cli {

std::vector<std::unique_ptr<Command>> MakeCommands() {
    std::vector<std::unique_ptr<Command>> all;
// Expands into one push_back of Make<name>() per listed command, so the vector holds them in the
// list's order.
#define PARVOLINK_COMMAND_MAKE(name) all.push_back(commands::Make##name());
    PARVOLINK_COMMANDS(PARVOLINK_COMMAND_MAKE)
#undef PARVOLINK_COMMAND_MAKE
    return all;
}

}  // namespace parvolink::cli
