// SPDX-License-Identifier: GPL-3.0-or-later
// A card as its requests name it and as its Discover reply describes it: nothing of how the
// window lists it.
#pragma once

#include <string>

namespace parvolink {

struct CardIdentity {
    std::string ipAddress{};  // the address text its requests go to
    std::string hostName{};
    std::string version{};
    std::string model{};
    std::string macAddress{};
    std::string flashSize{};
    std::string account{};
    std::string password{};
    bool operator==(const CardIdentity&) const = default;
};

}  // namespace parvolink
