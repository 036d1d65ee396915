// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Networks.h"

#include <algorithm>
#include <bit>

#include "app/cli/ExitCodes.h"
#include "app/cli/TerminalText.h"
#include "shell/protocol/DatagramSocket.h"
#include "shell/protocol/NetworkEnvironment.h"

namespace parvolink::cli {
namespace {

// The directed broadcast address of a network (none for /31 and /32, which have none).
std::optional<Ipv4Address> BroadcastOf(const Ipv4Address& address, const Ipv4Address& mask) {
    // The last octet of a contiguous mask is 254 or 255 only for /31 and /32, and such networks
    // have no host part to set for a broadcast.
    if (mask[3] >= 0xFE) {
        return std::nullopt;
    }
    Ipv4Address broadcast{};
    for (std::size_t i = 0; i < broadcast.size(); ++i) {
        broadcast[i] = static_cast<std::uint8_t>(address[i] | ~mask[i]);
    }
    return broadcast;
}

}  // namespace

int PrefixLength(const Ipv4Address& mask) {
    int length = 0;
    for (const std::uint8_t octet : mask) {
        length += std::popcount(octet);
    }
    return length;
}

// Rounds to the nearest unit: 119 gives "119 s", 150 gives (150 + 30) / 60 = "3 min", 7199 gives
// "120 min", and 5400 gives (5400 + 1800) / 3600 = "2 h".
std::string Duration(std::uint64_t seconds) {
    if (seconds < 120) {
        return std::to_string(seconds) + " s";
    }
    if (seconds < 2 * 3600) {
        return std::to_string((seconds + 30) / 60) + " min";
    }
    return std::to_string((seconds + 1800) / 3600) + " h";
}

std::optional<Ipv4Network> NetworkToSearch(const CliOptions& options, std::string& error,
                                           int& code) {
    // Every failure below is a local fault except a named interface that does not exist, which
    // overrides this with bad input.
    code = exitcode::kLocalFault;
    if (options.lan) {
        return options.lan;
    }
    std::vector<InterfaceRow> table;
    // InterfaceRows gives nothing when no interface has that name, and an empty table when the
    // interface exists but has no IPv4 network; each case gets its own message and code.
    if (!options.interfaceName.empty()) {
        const auto rows = InterfaceRows(options.interfaceName);
        if (!rows) {
            error = "no interface \"" + ForTerminal(options.interfaceName) + "\" on this PC";
            code = exitcode::kBadInput;
            return std::nullopt;
        }
        table = *rows;
        if (table.empty()) {
            error = "no IPv4 network on interface \"" + options.interfaceName + "\"";
            return std::nullopt;
        }
    } else {
        table = SystemNetworkEnvironment().InterfaceTable();
    }
    const std::vector<LanChoice> choices = LanBoxEntries(table);
    if (choices.empty()) {
        error = "no IPv4 network to search: name one with --lan";
        return std::nullopt;
    }
    // Takes the first entry the LAN box would list; its row indexes into the same table the
    // choices were built from.
    const SubnetFields fields = InterfaceSubnet(table[choices.front().row]);
    return Ipv4Network{fields.subnet, fields.mask};
}

std::optional<Ipv4Address> BroadcastAmong(const std::vector<Ipv4Address>& cards,
                                          const CliOptions& options) {
    std::vector<Ipv4Address> broadcasts;
    // Broadcasts are gathered from every interface on this PC, then from --lan, and a card
    // matching any of them is refused wherever the sweep ran.
    for (const InterfaceRow& row : SystemNetworkEnvironment().InterfaceTable()) {
        if (const auto b = BroadcastOf(row.address, row.mask)) {
            broadcasts.push_back(*b);
        }
    }
    if (options.lan) {
        if (const auto b = BroadcastOf(options.lan->subnet, options.lan->mask)) {
            broadcasts.push_back(*b);
        }
    }
    // Cards are checked in their given order, so the first card that is a broadcast address is the
    // one reported.
    for (const Ipv4Address& card : cards) {
        if (std::find(broadcasts.begin(), broadcasts.end(), card) != broadcasts.end()) {
            return card;
        }
    }
    return std::nullopt;
}

}  // namespace parvolink::cli
