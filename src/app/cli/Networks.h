// SPDX-License-Identifier: GPL-3.0-or-later
// The networks a run looks at: the one a discover sweeps, the broadcast addresses a card's
// address must not be, and how long a sweep takes as a person reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "base/DottedAddress.h"

namespace parvolink::cli {

int PrefixLength(const Ipv4Address& mask);
// "about 5 min", as a person reads a duration.
std::string Duration(std::uint64_t seconds);
// The network of the interface named, of the --lan given, or of the first interface the
// window's LAN box would list. An interface that does not exist is bad usage (code says).
std::optional<Ipv4Network> NetworkToSearch(const CliOptions& options, std::string& error,
                                           int& code);
// A card's address that is a broadcast address of a network here, or of the --lan given:
// sent to, every host of that network would take the request.
std::optional<Ipv4Address> BroadcastAmong(const std::vector<Ipv4Address>& cards,
                                          const CliOptions& options);

}  // namespace parvolink::cli
