// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window learns of the PC's network: its IPv4 interface table and the addresses
// its host name resolves to. Tests give their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/LanInterfaces.h"

namespace parvolink {

class NetworkEnvironment {
public:
    virtual ~NetworkEnvironment() = default;
    // IPv4 interfaces in the system's order; empty when they cannot be read.
    virtual std::vector<InterfaceRow> InterfaceTable() = 0;
    // The IPv4 addresses of the PC's host name, in the resolver's order; none when it does not
    // resolve.
    virtual std::vector<Ipv4Address> HostNameAddresses() = 0;
};

// The IPv4 addresses of the interface named, or of every interface when name is empty, in
// the system's order; nothing when no interface has that name.
std::optional<std::vector<InterfaceRow>> InterfaceRows(const std::string& name = "");

class SystemNetworkEnvironment : public NetworkEnvironment {
public:
    std::vector<InterfaceRow> InterfaceTable() override;
    std::vector<Ipv4Address> HostNameAddresses() override;
};

}  // namespace parvolink
