// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the readers of settings text (config set --from and restore lines, a backup read by
// key): any bytes as the text. Nothing crashes; a text compared with itself has no changes;
// every line comes without blanks at its ends; and each setting a backup writes of what the
// lines put on a card reads back as written: what is written and what is read agree.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/config/ConfigurationFields.h"
#include "core/fleet/SettingsText.h"
#include "core/operations/ConfigurationWrite.h"

namespace {

using namespace parvolink;

const CardIdentity kCard{.ipAddress = "198.51.100.2", .version = "2.1", .model = "NMC-3"};

// The record the text's NAME=VALUE lines make of a neutral card's; nothing when the text is
// not such lines, or a value is refused.
std::optional<DeviceConfiguration> Applied(const std::string& text) {
    std::vector<fleet::FieldChange> changes;
    for (const std::string& line : fleet::TrimmedLines(text)) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::string error;
        const auto change = fleet::ParseFieldChange(line, error);
        if (!change) {
            return std::nullopt;
        }
        changes.push_back(*change);
    }
    DeviceConfiguration record = operations::NeutralConfiguration();
    if (fleet::ApplyFieldChanges(changes, GatesFor(kCard.version, kCard.model), record)) {
        return std::nullopt;
    }
    return record;
}

bool Ascii(const DeviceConfiguration& record) {
    for (const std::string* text :
         {&record.systemContact, &record.netbiosName, &record.systemLocation, &record.timeServer1,
          &record.timeServer2}) {
        if (std::any_of(text->begin(), text->end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static_cast<void>(fleet::SettingsOf(text));
    if (!fleet::SettingsChanges(text, text).empty()) {
        std::abort();
    }
    for (const std::string& line : fleet::TrimmedLines(text)) {
        if (line.find('\n') != std::string::npos ||
            (!line.empty() && (std::string(" \t\r").find(line.front()) != std::string::npos ||
                               std::string(" \t\r").find(line.back()) != std::string::npos))) {
            std::abort();
        }
    }
    const auto record = Applied(text);
    if (!record || !Ascii(*record)) {
        return 0;  // UTF-8 in a backup is Latin-1 on the card: the command line converts it
    }
    const std::string written = fleet::SettingsLines(kCard, *record);
    if (std::any_of(written.begin(), written.end(), [](char c) {
            return c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
        })) {
        std::abort();
    }
    // Every setting written reads back as it was written; a value no line carries is a
    // comment that says so, and is not read.
    const auto again = Applied(written);
    if (!again) {
        std::abort();
    }
    const auto was = fleet::SettingsOf(written);
    const auto is = fleet::SettingsOf(fleet::SettingsLines(kCard, *again));
    for (const auto& [key, value] : was) {
        const auto read = is.find(key);
        if (key.rfind("# ", 0) != 0 && (read == is.end() || read->second != value)) {
            std::abort();
        }
    }
    return 0;
}
