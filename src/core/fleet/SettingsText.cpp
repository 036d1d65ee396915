// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fleet/SettingsText.h"

#include <algorithm>

#include "base/Utf8Text.h"
#include "core/config/ConfigurationFields.h"
#include "core/devices/Accounts.h"

namespace parvolink::fleet {
namespace {

// The clock runs on: a setting written back from it would turn it back.
bool IsClock(const std::string& name) {
    return name == "date" || name == "time";
}

// A value config set --from would read back and write as it is: one line, no blanks trimmed
// off, no control character (which no card keeps, and config set refuses).
bool Carried(const std::string& value) {
    // The control-byte test comes first, so a value such as "a\tb" is refused even though neither
    // of its ends is a blank.
    if (std::any_of(value.begin(), value.end(), IsControlByte)) {
        return false;
    }
    // An empty value counts as carried and becomes a bare "name=" line; " x" or "x " fails because
    // config set --from would trim that blank off when it reads the line back.
    return value.empty() || (value.front() != ' ' && value.back() != ' ');
}

// A comment's text on one line, without control characters.
std::string Commented(const std::string& text) {
    std::string line;
    for (const char c : text) {
        // Each control byte becomes a space rather than being dropped, so "a\nb" shows as "a b"
        // and the comment cannot break across lines.
        line += IsControlByte(c) ? ' ' : c;
    }
    return line;
}

// Any level outside the three known constants is written as "unknown" rather than refused.
const char* LevelWord(int level) {
    switch (level) {
        case NoAuthNoPriv:
            return "noAuthNoPriv";
        case AuthNoPriv:
            return "authNoPriv";
        case AuthPriv:
            return "authPriv";
        default:
            return "unknown";
    }
}

}  // namespace

std::string SettingsLines(const CardIdentity& card, const DeviceConfiguration& configuration) {
    std::string text;
    for (const NamedValue& field :
         ReadConfigurationFields(configuration, GatesFor(card.version, card.model))) {
        if (IsClock(field.name)) {
            continue;
        }
        // The card's bytes are treated as Latin-1 and converted to UTF-8 before the Carried test,
        // so that test and the line written both see the UTF-8 text.
        const std::string value = Utf8FromLatin1(field.value);
        if (Carried(value)) {
            text += field.name + "=" + value + "\n";
        } else {
            text += "# " + field.name + " is not written here: its value (\"" + Commented(value) +
                    "\") has a control character or blanks at an end\n";
        }
    }
    return text;
}

std::string BackupText(const CardIdentity& card, const DeviceConfiguration& configuration,
                       const UsmConfiguration* users) {
    std::string text =
        "# Settings of a network management card, as parvolink-cli backup read "
        "them.\n# config set --from reads this file; restore writes it whole.\n";
    // Each pair holds a reference to the card's own string, which stays alive for the whole loop,
    // so no value is copied until it is appended.
    for (const auto& [key, value] :
         {std::pair<const char*, const std::string&>{"mac-address", card.macAddress},
          {"address", card.ipAddress},
          {"name", card.hostName},
          {"model", card.model},
          {"version", card.version}}) {
        // The "# key: value" form is exactly what SettingsInOrder reads back, so these identity
        // lines reappear as keys like "# version" when two backups are compared.
        text += std::string("# ") + key + ": " + Commented(Utf8FromLatin1(value)) + "\n";
    }
    text += SettingsLines(card, configuration);
    if (users != nullptr) {
        text +=
            "# SNMPv3: a card never gives its keys back; restore takes each user's passwords "
            "as snmpv3 set does.\n";
        text += "# snmpv3-context: " + Commented(Utf8FromLatin1(users->contextName)) + "\n";
        // A row with an empty name is skipped, but the row number stays in the key, so user 2 is
        // still "snmpv3-user-2" when rows 0 and 1 are empty.
        for (int row = 0; row < usm::kUsers; ++row) {
            const std::string& name = users->userNames[static_cast<std::size_t>(row)];
            if (!name.empty()) {
                text += "# snmpv3-user-" + std::to_string(row) + ": " +
                        Commented(Utf8FromLatin1(name)) + " " +
                        LevelWord(LevelOf(users->securityLevels, row)) + "\n";
            }
        }
    }
    return text;
}

namespace {

// What a text says, key by key, in its order.
std::vector<std::pair<std::string, std::string>> SettingsInOrder(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> settings;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line with no newline gets npos from find, which min turns into the text's end.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // Only comments shaped "# key: value" with a blank-free key are kept; "# host-name is not
        // written here: its value…" yields the key "host-name is not written here", which has
        // spaces, so the line is dropped.
        if (line.rfind("# ", 0) == 0) {
            const std::size_t colon = line.find(": ");
            const std::string key = line.substr(2, colon - 2);
            if (colon != std::string::npos && key.find(' ') == std::string::npos) {
                settings.emplace_back("# " + key, line.substr(colon + 2));
            }
        } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
            // The line is split at its first '=', so a value may itself hold '='; a line with no
            // '=' is ignored.
            settings.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return settings;
}

}  // namespace

std::map<std::string, std::string> SettingsOf(const std::string& text) {
    std::map<std::string, std::string> settings;
    for (auto& [key, value] : SettingsInOrder(text)) {
        // emplace leaves an existing key alone, so a key repeated in the text keeps its first
        // value.
        settings.emplace(std::move(key), std::move(value));
    }
    return settings;
}

std::vector<operations::Change> SettingsChanges(const std::string& before,
                                                const std::string& after) {
    const auto was = SettingsOf(before);
    const auto is = SettingsOf(after);
    // In the later text's order, then what only the earlier one had.
    std::vector<std::string> keys;
    for (const auto* text : {&after, &before}) {
        for (const auto& [key, value] : SettingsInOrder(*text)) {
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                keys.push_back(key);
            }
        }
    }
    std::vector<operations::Change> changes;
    for (const std::string& key : keys) {
        const auto a = was.find(key);
        const auto b = is.find(key);
        const std::string old = a != was.end() ? a->second : "";
        const std::string now = b != is.end() ? b->second : "";
        // A key on one side only is reported even when both sides read as empty, e.g. "x=" before
        // and no x after.
        if (a == was.end() || b == is.end() || old != now) {
            // The "# " mark is removed from the field name, so "# version" is reported as
            // "version".
            changes.push_back({key.rfind("# ", 0) == 0 ? key.substr(2) : key, old, now});
        }
    }
    return changes;
}

std::vector<std::string> TrimmedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The loop runs while start is at most the text's size, so a trailing newline adds a final
    // empty line, and an empty text gives one empty line.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        line.erase(0, std::min(line.find_first_not_of(" \t\r"), line.size()));
        // When a line is all blanks, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // erase empties the line.
        line.erase(line.find_last_not_of(" \t\r") + 1);
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string BackupFileName(const std::string& macAddress) {
    const std::string digits = MacDigits(macAddress);
    if (digits.empty()) {
        return "";
    }
    std::string name;
    // The digits are joined two at a time with dashes between them: "00C0B7336402" gives
    // "00-C0-B7-33-64-02", and ".conf" is then added.
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        name += (i == 0 ? "" : "-") + digits.substr(i, 2);
    }
    return name + ".conf";
}

}  // namespace parvolink::fleet
