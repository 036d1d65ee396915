// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/snmp/NutConfig.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "base/Utf8Text.h"

namespace parvolink::snmp {
namespace {

constexpr std::array<const char*, 3> kLevels = {"noAuthNoPriv", "authNoPriv", "authPriv"};

// A value in double quotes, as NUT's configuration parser reads them back; a control
// character (an agent's name may hold any) becomes a blank.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += IsControlByte(c) ? ' ' : c;
    }
    return quoted + "\"";
}

// Longest section name taken from a card or an agent.
constexpr std::size_t kLongestName = 63;

// Whether text names a section as it is: letters, digits, - and _ alone.
bool IsSectionName(const std::string& text) {
    return !text.empty() && text.size() <= kLongestName &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
           });
}

std::string Dashed(std::string address) {
    std::replace(address.begin(), address.end(), '.', '-');
    return address;
}

// The name the UPS gives itself: the card's host name when the card said who it is, else the
// agent's name, when that is a name NUT takes as it is; else one made of the address.
std::string OwnName(const NutCard& card) {
    const std::string& own = card.mac.empty() ? card.agentName : card.hostName;
    return IsSectionName(own) ? own : "ups-" + Dashed(card.address);
}

// The sections' names, each made of its own UPS alone: a name several give (agents of one
// cloned configuration) is given to none of them, each taking its address after it, so that
// no name passes to another UPS when one of them is silent. NUT then watches and shuts down
// by the UPS it was configured for, or finds its section gone.
std::vector<std::string> SectionNames(const std::vector<NutCard>& cards) {
    std::map<std::string, int> holders;
    for (const NutCard& card : cards) {
        ++holders[OwnName(card)];
    }
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const NutCard& card : cards) {
        std::string name = OwnName(card);
        if (holders[name] > 1) {
            name += "-" + Dashed(card.address);
        }
        // Two sections of one address, or a name that is another's name and address: the
        // order decides, as nothing else can.
        const std::string base = name;
        for (int n = 2; taken.count(name) != 0; ++n) {
            name = base + "-" + std::to_string(n);
        }
        taken.insert(name);
        names.push_back(name);
    }
    return names;
}

// What the section says of the UPS: the card's name and MAC address, or the agent's name.
std::string Description(const NutCard& card) {
    if (!card.mac.empty()) {
        return card.hostName + " " + card.mac;
    }
    return card.agentName.empty() ? card.address : card.agentName;
}

void Secret(std::ostream& out, const char* key, const std::string& value, bool include) {
    if (include) {
        out << "\t" << key << " = " << Quoted(value) << "\n";
    } else {
        out << "\t# " << key << " = (not printed; parvolink-cli nut-config --include-secrets)\n";
    }
}

}  // namespace

std::string NutSections(const std::vector<NutCard>& cards, const Credentials& credentials,
                        bool includeSecrets) {
    std::ostringstream out;
    const std::vector<std::string> names = SectionNames(cards);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const NutCard& card = cards[i];
        out << "[" << names[i] << "]\n"
            << "\tdriver = snmp-ups\n"
            << "\tport = " << card.address << "\n"
            << "\tdesc = " << Quoted(Description(card)) << "\n"
            << "\tmibs = ietf\n";
        if (credentials.version == Credentials::Version::V3) {
            const int level = std::clamp(credentials.level, 0, 2);
            out << "\tsnmp_version = v3\n"
                << "\tsecLevel = " << kLevels[static_cast<std::size_t>(level)] << "\n"
                << "\tsecName = " << Quoted(credentials.user) << "\n";
            if (level >= 1) {
                out << "\tauthProtocol = MD5\n";
                Secret(out, "authPassword", credentials.authPassword, includeSecrets);
            }
            if (level >= 2) {
                out << "\tprivProtocol = DES\n";
                Secret(out, "privPassword", credentials.privPassword, includeSecrets);
            }
        } else {
            out << "\tsnmp_version = "
                << (credentials.version == Credentials::Version::V1 ? "v1" : "v2c") << "\n";
            Secret(out, "community", credentials.community, includeSecrets);
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace parvolink::snmp
