// SPDX-License-Identifier: GPL-3.0-or-later
// ups.conf sections for Network UPS Tools' snmp-ups driver, one per card, reading the card's
// UPS through the UPS MIB of RFC 1628 with the credentials given.
#pragma once

#include <string>
#include <vector>

#include "core/snmp/SnmpTypes.h"

namespace parvolink::snmp {

// One agent that answered, and its card's identity when the card said who it is.
struct NutCard {
    std::string address;
    std::string hostName;   // UTF-8; empty when the card did not say
    std::string mac;        // empty when the card did not say
    std::string agentName;  // UTF-8: the agent's sysName, possibly empty
};

// The sections, one per agent, each named by its card's host name (by the agent's name when
// the card did not say who it is), or by its address when that is not a name NUT takes. A name
// several agents give is followed by each one's address: a section's name never depends on
// which other agents answered. The passwords and communities are written only with
// includeSecrets, otherwise a comment says where they go.
std::string NutSections(const std::vector<NutCard>& cards, const Credentials& credentials,
                        bool includeSecrets);

}  // namespace parvolink::snmp
