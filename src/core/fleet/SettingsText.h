// SPDX-License-Identifier: GPL-3.0-or-later
// A card's settings as text: the NAME=VALUE lines that config set --from reads back (its
// clock, state rather than a setting, left out), and for a backup its identity and SNMPv3
// users as comments around them. Texts are written in UTF-8, as a user types them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/config/DeviceConfiguration.h"
#include "core/config/UsmConfiguration.h"
#include "core/operations/Job.h"
#include "core/protocol/CardIdentity.h"

namespace parvolink::fleet {

// The NAME=VALUE lines of the configuration. A value no line can carry as it is (a control
// character, blanks at its ends) is a comment that says so instead.
std::string SettingsLines(const CardIdentity& card, const DeviceConfiguration& configuration);

// A backup's whole text: the card's identity as comments, its settings, then its SNMPv3
// context and users' names and levels as comments (users: none for a card without SNMPv3).
std::string BackupText(const CardIdentity& card, const DeviceConfiguration& configuration,
                       const UsmConfiguration* users);

// What a settings or backup text says, by key: "host-name", "# version", "# snmpv3-user-2".
std::map<std::string, std::string> SettingsOf(const std::string& text);

// What differs between an earlier text and a later one, key by key; a key only one has shows
// as empty in the other.
std::vector<operations::Change> SettingsChanges(const std::string& before,
                                                const std::string& after);

// The lines of a text of NAME=VALUE lines, each without the blanks (spaces, TABs, a CR) at its
// ends: only those, so that another control byte at an end is refused with its value, not
// dropped.
std::vector<std::string> TrimmedLines(const std::string& text);

// A backup's file name for a card's MAC address ("00-C0-B7-33-64-02.conf"); empty for an
// address that is not one, whose card gets no file.
std::string BackupFileName(const std::string& macAddress);

}  // namespace parvolink::fleet
