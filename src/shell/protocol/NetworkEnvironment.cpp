// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/protocol/NetworkEnvironment.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace parvolink {
namespace {

Ipv4Address AddressOf(const sockaddr* address) {
    const std::uint32_t host =
        ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
    return {static_cast<std::uint8_t>(host >> 24), static_cast<std::uint8_t>(host >> 16),
            static_cast<std::uint8_t>(host >> 8), static_cast<std::uint8_t>(host)};
}

}  // namespace

std::optional<std::vector<InterfaceRow>> InterfaceRows(const std::string& name) {
    // An unknown name gives nullopt. If the table cannot be read, the result is an empty vector
    // instead, so that failure is not taken for a missing interface.
    if (!name.empty() && if_nametoindex(name.c_str()) == 0) {
        return std::nullopt;
    }
    std::vector<InterfaceRow> table;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return table;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Only IPv4 entries that have a netmask are kept. An interface with several addresses
        // gives one row each, and one without IPv4 gives none.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
            entry->ifa_netmask != nullptr && (name.empty() || name == entry->ifa_name)) {
            table.push_back({AddressOf(entry->ifa_addr), AddressOf(entry->ifa_netmask)});
        }
    }
    freeifaddrs(list);
    return table;
}

std::vector<InterfaceRow> SystemNetworkEnvironment::InterfaceTable() {
    // With the default empty name, InterfaceRows never returns nullopt, so value_or only spells
    // out the empty case.
    return InterfaceRows().value_or(std::vector<InterfaceRow>{});
}

std::vector<Ipv4Address> SystemNetworkEnvironment::HostNameAddresses() {
    std::array<char, 256> host{};
    // The last byte is left out of the size and the array starts zeroed, so a truncated name still
    // ends in a zero.
    if (gethostname(host.data(), host.size() - 1) != 0) {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo may give one entry per protocol for the same address.
    hints.ai_socktype = SOCK_DGRAM;  // one entry per address
    addrinfo* found = nullptr;
    // A name that does not resolve gives no addresses rather than an error.
    if (getaddrinfo(host.data(), nullptr, &hints, &found) != 0) {
        return {};
    }
    std::vector<Ipv4Address> resolved;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        const Ipv4Address address = AddressOf(entry->ai_addr);
        // Duplicates are dropped and the first-seen order is kept.
        if (std::find(resolved.begin(), resolved.end(), address) == resolved.end()) {
            resolved.push_back(address);
        }
    }
    freeaddrinfo(found);
    return resolved;
}

}  // namespace parvolink
