// SPDX-License-Identifier: GPL-3.0-or-later
// config reset and snmpv3 reset: each card's configuration, or its SNMPv3 users, back to their
// defaults.
#include "app/cli/commands/Commands.h"
#include "app/cli/commands/Named.h"

namespace parvolink::cli::commands {
namespace {

// One class serves both reset commands: the family word, the help texts and the Operation come
// from the Make function that builds it.
class Reset : public Named {
public:
    Reset(const char* family, const char* summary, const char* description, Operation operation)
        : Named({family, "reset"}, "CARD...", summary, description), operation_(operation) {
        // Marks the command as one that writes to the cards.
        traits_.writes = true;
    }
    fleet::Job Job() const override { return operation_; }
    // Reset has no options to read, and any positional arguments are left as they are, to be taken
    // as cards.
    void Take(const QCommandLineParser&, QStringList&) override {}

private:
    Operation operation_;
};

}  // namespace

// Builds "config reset", which sends ResetConfiguration to each card.
std::unique_ptr<Command> MakeConfigReset() {
    return std::make_unique<Reset>("config", "set each card's configuration back to defaults",
                                   "Sets each card's configuration back to its defaults.",
                                   Operation::ResetConfiguration);
}

// Builds "snmpv3 reset", which sends ResetUsers, so only the card's SNMPv3 users go back to their
// defaults.
std::unique_ptr<Command> MakeSnmpv3Reset() {
    return std::make_unique<Reset>("snmpv3", "set each card's SNMPv3 users back to defaults",
                                   "Sets each card's SNMPv3 users back to their defaults.",
                                   Operation::ResetUsers);
}

}  // namespace parvolink::cli::commands
