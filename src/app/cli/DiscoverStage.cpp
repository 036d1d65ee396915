// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/DiscoverStage.h"

#include <algorithm>
#include <iostream>

#include "app/cli/DiscoverSession.h"
#include "app/cli/ExitCodes.h"
#include "app/cli/Networks.h"
#include "app/cli/TerminalText.h"
#include "core/devices/Accounts.h"
#include "core/protocol/DiscoverSweep.h"
#include "core/protocol/Exchange.h"
#include "shell/protocol/NetworkFailures.h"

namespace parvolink::cli {
namespace {

// Networks larger than a /16 take hours to sweep: only on request.
constexpr int kLargestPlainSweep = 16;
// A sweep this long (in seconds) is announced before it starts.
constexpr std::uint64_t kSweepWorthSaying = 30;

}  // namespace

// Keeps done for Ended, finds the network, checks the sweep's size, and starts the discover
// session with one callback for each card that answers and one for the end. It returns false
// without starting when any step fails, with run.exitCode set. done is called only from Ended, and
// only when cards remain.
bool DiscoverStage::Begin(RunState& run, std::function<void()> done) {
    done_ = std::move(done);
    std::string error;
    // NetworkToSearch may change code. Local fault holds when it leaves code as it is.
    int code = exitcode::kLocalFault;
    const auto network = NetworkToSearch(run.options, error, code);
    if (!network) {
        std::cerr << "parvolink-cli: " << error << "\n";
        run.exitCode = code;
        return false;
    }
    if (!SweepMayStart(run, *network)) {
        return false;
    }
    // A command that takes no cards lists each card as it answers instead of working on it.
    const bool listing = !run.command.traits().takesCards;
    run.discover = std::make_unique<DiscoverSession>();
    const bool started = run.discover->Start(
        *network,
        [&run, listing](const DeviceEntry& row) {
            run.clearProgress();
            if (!row.otherMacAddress.empty()) {
                std::cerr << "parvolink-cli: two cards answer at " << ForTerminal(row.ipAddress)
                          << ": MAC addresses " << ForTerminal(row.macAddress) << " and "
                          << ForTerminal(row.otherMacAddress) << "\n";
            }
            if (listing) {
                run.output().Write(*run.command.Found(row));
            }
        },
        [this, &run] { Ended(run); });
    if (!started) {
        std::cerr << "parvolink-cli: " << mainwindow::kCannotOpenUdp.text << "\n";
        run.exitCode = exitcode::kLocalFault;
    } else if (listing) {
        // Only now: a listing that cannot start prints nothing, not half a JSON document.
        run.output();
    }
    return started;
}

// The estimate is the sweep's pauses times the pause length in seconds, plus the discover's ticks.
// A prefix shorter than 16 is refused with bad input unless --large-sweep is given: for example, a
// /15 is refused, while a /16 is allowed.
bool DiscoverStage::SweepMayStart(RunState& run, const Ipv4Network& network) {
    const DiscoverSweep sweep(network.subnet, network.mask);
    const std::uint64_t seconds =
        sweep.PausesWhenAllSucceed() * DiscoverSweep::kPauseMilliseconds / 1000 +
        exchange::kDiscoverTicks;
    const std::string how = "a discover of " + FormatDottedAddress(network.subnet) + "/" +
                            std::to_string(PrefixLength(network.mask)) + " sends to " +
                            std::to_string(sweep.Total()) + " addresses and takes about " +
                            Duration(seconds);
    if (PrefixLength(network.mask) < kLargestPlainSweep && !run.options.largeSweep) {
        std::cerr << "parvolink-cli: " << how << ": --large-sweep runs it\n";
        run.exitCode = exitcode::kBadInput;
        return false;
    }
    // Only sweeps of 30 seconds or more are announced. A refused sweep was already described.
    if (seconds >= kSweepWorthSaying) {
        std::cerr << "parvolink-cli: " << how << "\n";
    }
    return true;
}

// A listing ends here, with no response when no card answered. Otherwise this adds the rows named
// by --all-discovered or by MAC address to the cards named by address, and hands on to done_.
void DiscoverStage::Ended(RunState& run) {
    const DeviceList& cards = run.discover->cards();
    CliOptions& options = run.options;
    if (!run.command.traits().takesCards) {
        run.end(cards.empty() ? exitcode::kNoResponse : exitcode::kDone);
        return;
    }
    std::vector<bool> macFound(options.macs.size(), false);
    std::vector<Ipv4Address> found;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        // A row whose address does not parse is never added, even when its MAC address was named.
        const auto address = ParseStrictAddress(cards.row(i).ipAddress);
        bool named = options.allDiscovered;
        for (std::size_t m = 0; m < options.macs.size(); ++m) {
            // Every MAC name is compared against every row, so a row may satisfy several names and
            // each one is marked found.
            if (options.macs[m].second == MacDigits(cards.row(i).macAddress)) {
                named = macFound[m] = true;
            }
        }
        // Skips addresses for which BroadcastAmong returns true, and cards already named by
        // address, so no card is worked on twice.
        if (named && address && !BroadcastAmong({*address}, options) &&
            std::find(options.cards.begin(), options.cards.end(), *address) ==
                options.cards.end()) {
            found.push_back(*address);
        }
    }
    // In the order of their addresses, not of their replies: the same every run.
    std::sort(found.begin(), found.end());
    options.cards.insert(options.cards.end(), found.begin(), found.end());
    ReportMacsNotFound(run, macFound);
    // Nothing to work on: ends with no response. The message depends on whether only MAC names
    // were given.
    if (options.cards.empty()) {
        run.clearProgress();
        run.output();
        std::cerr << (options.macs.empty() || options.allDiscovered
                          ? "parvolink-cli: no card answered the discover\n"
                          : "parvolink-cli: no card named answered the discover\n");
        run.end(exitcode::kNoResponse);
        return;
    }
    done_();
}

// Each MAC name that matched no row gets a no-response record under the name as the user wrote it.
// The exit code is raised with max, so a higher code already set is kept.
void DiscoverStage::ReportMacsNotFound(RunState& run, const std::vector<bool>& found) {
    for (std::size_t m = 0; m < run.options.macs.size(); ++m) {
        if (found[m]) {
            continue;
        }
        run.output().Write(CardRecord(run.options.macs[m].first,
                                      std::string(fleet::ResultName(fleet::Result::NoResponse)),
                                      "no card with this MAC address answered the discover"));
        run.exitCode = std::max(run.exitCode, static_cast<int>(fleet::Result::NoResponse));
    }
}

}  // namespace parvolink::cli
