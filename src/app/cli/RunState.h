// SPDX-License-Identifier: GPL-3.0-or-later
// What the stages of a command's run share: the cards, what was learnt of them, and where
// their records go.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/cli/Output.h"
#include "core/devices/Accounts.h"
#include "core/snmp/SnmpTypes.h"

namespace parvolink {
class FirmwareServer;
}

namespace parvolink::cli {

class CardRunner;
class DiscoverSession;

struct RunState {
    RunState(CliOptions& runOptions, Command& runCommand);
    ~RunState();
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    CliOptions& options;
    Command& command;
    // The output, made when it is first written to.
    std::function<Output&()> output;
    // Clears the progress line before a line of its own goes to standard error.
    std::function<void()> clearProgress;
    // Ends the run now, with code (or the code of the signal that stopped it).
    std::function<void(int code)> end;

    // What the cards are asked with.
    std::string password;
    Ipv4Address hostAddress{};
    std::shared_ptr<const Accounts> accounts;
    bool fallbackPassword = true;  // a card no line of accounts names takes password
    FirmwareServer* firmware = nullptr;

    int exitCode = 0;
    int signal = 0;  // the first signal caught

    // Under way, for the progress line and the signals.
    std::unique_ptr<DiscoverSession> discover;
    std::unique_ptr<CardRunner> runner;
    int cardsEnded = 0;
    int cardsTotal = 0;

    // What the stages learnt, by the dotted address asked.
    std::map<std::string, snmp::Answer> firstAnswers;  // asked before the cards' tasks
    std::map<std::string, snmp::Answer> answers;       // asked of the cards
    std::map<std::string, std::vector<snmp::Answer>> probeAnswers;
    std::vector<fleet::CardTask> kept;  // ended, kept to the end

    // The cards' dotted addresses, in the order they were named.
    std::vector<std::string> NamedAddresses() const;
};

}  // namespace parvolink::cli
