// SPDX-License-Identifier: GPL-3.0-or-later
#include "CardSimulator.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <tuple>

#include "core/protocol/DatagramCodec.h"
#include "core/protocol/Messages.h"

namespace parvolink::cardsim {
namespace {

// Collects every field FieldReader yields from the line, in order; Replies reads the tag at 0, the
// command at 1 and the identity fields after them.
std::vector<std::string> Split(std::string_view line) {
    std::vector<std::string> fields;
    FieldReader reader(line);
    while (const auto field = reader.Next()) {
        fields.emplace_back(*field);
    }
    return fields;
}

// Builds a reply as the reply tag, then the command, then each field in turn, each one added
// through AppendField.
std::string ReplyLine(std::string_view command, const std::vector<std::string>& fields) {
    std::string line;
    AppendField(line, wire::kReplyTag);
    AppendField(line, command);
    for (const std::string& field : fields) {
        AppendField(line, field);
    }
    return line;
}

// The factory Configure payload has 22 fields. The card's own address is at index 3, the field
// AnswerSetConfigure reads to move the card, and the clock fields are at 16 to 21. Card n is named
// with n + 1, so card 0 gets CARD-1 and Rack 1.
std::vector<std::string> FactoryConfiguration(const Card& card, int n, bool withUserLimitation) {
    std::vector<std::string> c = {
        "ops@example.net",
        "CARD-" + std::to_string(n + 1),
        "Rack " + std::to_string(n + 1),
        FormatDottedAddress(card.address),
        "255.255.255.0",
        "198.51.100.1",
        "198.51.100.1",
        "0",
        "1",
        "0",
        "80",
        "23",
        "0",
        "13",
        "198.51.100.1",
        "",
        "26",
        "12",
        "10",
        "8",
        "30",
        "0",
    };
    // With user limitation a 23rd field is added; a Reset keeps it by checking whether the
    // configuration holds more than 22 fields.
    if (withUserLimitation) {
        c.push_back("21");
    }
    return c;
}

// Each card's engine identifier is its own: eight characters, the most the program keeps.
std::string EngineId(const Ipv4Address& address) {
    char id[9];
    std::snprintf(id, sizeof id, "PL%02X%02X%02X", address[1], address[2], address[3]);
    return id;
}

// Twelve fields: the engine ID at 0, the users' levels as a low and a high byte at 1 and 2, the
// user names of rows 0 to 7 at 3 to 10, and the context name at 11. Levels 9 is binary 1001 with
// two bits per row, so row 0 (admin) has level 1 and row 1 (monitor) has level 2.
std::vector<std::string> FactoryUserTable(const Ipv4Address& address) {
    return {EngineId(address), "9", "0", "admin", "monitor", "", "", "", "", "", "", "public"};
}

}  // namespace

Card MakeCard(const Ipv4Address& address, int n, bool withUserLimitation) {
    Card card;
    card.number = n;
    card.address = address;
    char mac[18];
    // The MAC's last three bytes are the address's last three, so cards whose addresses differ
    // there get different MACs.
    std::snprintf(mac, sizeof mac, "00:C0:B7:%02X:%02X:%02X", address[1], address[2], address[3]);
    card.macAddress = mac;
    card.hostName = "card-" + std::to_string(n + 1);
    card.flashCode = std::string(1, n % 2 == 0 ? '1' : '0');  // every other card has 256 KiB
    // FactoryConfiguration reads card.address, so the address has to be set before this call.
    card.configuration = FactoryConfiguration(card, n, withUserLimitation);
    card.userTable = FactoryUserTable(address);
    return card;
}

namespace {

// A Discover's answer: the card's, and its twin's when another card shares its address.
std::vector<std::string> AnswerDiscover(const Card& card) {
    const std::string command(wire::kDiscover);
    std::vector<std::string> replies = {
        ReplyLine(command, {FormatDottedAddress(card.address), card.macAddress, card.version,
                            card.model, card.hostName, card.flashCode})};
    // The twin answers with the card's address, model and flash code, but with its own MAC, its
    // own version when one is set, and the host name "twin".
    if (!card.twinMac.empty()) {
        const std::string& version = card.twinVersion.empty() ? card.version : card.twinVersion;
        const std::string twin =
            ReplyLine(command, {FormatDottedAddress(card.address), card.twinMac, version,
                                card.model, "twin", card.flashCode});
        // twinFirst puts the twin's line before the card's, so the program can be shown the two
        // answers in either order.
        replies.insert(card.twinFirst ? replies.begin() : replies.end(), twin);
    }
    return replies;
}

// The date and time fields: year - 2000, month, day, hour, minute, second.
constexpr std::size_t kClockField = 16;

// Seconds since the epoch by the system clock; each card's clock is kept as an offset from this
// value.
std::int64_t MachineClock() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The configuration as the card reports it: a running clock shows its time now.
std::vector<std::string> WithClock(const Card& card) {
    std::vector<std::string> fields = card.configuration;
    // A card with no running clock, or a payload too short for the six clock fields (16 + 6 = 22),
    // reports the fields as they are stored.
    if (!card.clockAhead || fields.size() < kClockField + 6) {
        return fields;
    }
    // The card's time is the machine's time plus its offset, read as UTC. tm_year counts from
    // 1900, so subtracting 100 gives year - 2000, and tm_mon counts from 0.
    const std::time_t now = static_cast<std::time_t>(MachineClock() + *card.clockAhead);
    std::tm local{};
    gmtime_r(&now, &local);
    const int values[] = {local.tm_year - 100, local.tm_mon + 1, local.tm_mday,
                          local.tm_hour,       local.tm_min,     local.tm_sec};
    for (std::size_t i = 0; i < 6; ++i) {
        fields[kClockField + i] = std::to_string(values[i]);
    }
    return fields;
}

// A running clock takes the date and time written as its time now.
void SetClock(Card& card) {
    if (!card.clockAhead) {
        return;
    }
    // Reads clock field i as a number. AnswerSetConfigure has already checked that the payload
    // holds at least 22 fields, so indices 16 to 21 exist. A field that is not a number reads as
    // 0.
    const auto field = [&card](std::size_t i) {
        return std::atoi(card.configuration[kClockField + i].c_str());
    };
    std::tm written{};
    written.tm_year = field(0) + 100;
    written.tm_mon = field(1) - 1;
    written.tm_mday = field(2);
    written.tm_hour = field(3);
    written.tm_min = field(4);
    written.tm_sec = field(5);
    // The offset is the written time minus the machine's time now. A time written 60 seconds ahead
    // gives clockAhead 60, and WithClock then reports the machine's time plus 60. Both sides are
    // taken as UTC, as WithClock reads them.
    card.clockAhead = static_cast<std::int64_t>(timegm(&written)) - MachineClock();
}

std::vector<std::string> AnswerSetConfigure(Card& card, const std::vector<std::string>& payload,
                                            const Faults& faults) {
    // Fewer than 22 fields gets Error 1 before anything is stored.
    if (payload.size() < 22) {
        return {ReplyLine(wire::kError, {"1"})};
    }
    if (!faults.notOk) {
        // The whole payload replaces the configuration, so a payload with the user-limitation
        // field adds it and one without that field drops it.
        card.configuration = payload;
        SetClock(card);
        // A card written another address takes it, and answers there from then on.
        Ipv4Address moved{};
        if (ParseDottedAddress(payload[3], moved) && moved != Ipv4Address{}) {
            card.address = moved;
        }
    }
    return {ReplyLine(std::string(wire::kSetConfigure),
                      {faults.notOk ? "FAIL" : std::string(wire::kOk)})};
}

// One user (rows 0 to 7) with its level, or the context name (row 8).
std::vector<std::string> AnswerSetSnmpv3(Card& card, std::string_view request,
                                         const Faults& faults) {
    const std::string command(wire::kSetSnmpv3);
    const std::string status = faults.notOk ? "FAIL" : std::string(wire::kOk);
    // Read field by field: the key bytes after the level may hold TABs themselves.
    FieldReader reader(request);
    // Skips the tag, the command and the four identity fields that Replies has checked.
    for (int i = 0; i < 6; ++i) {
        reader.Next();
    }
    const auto index = reader.Next();
    const auto name = reader.Next();
    const auto level = reader.Next();
    if (!index || !name || !level) {
        return {ReplyLine(wire::kError, {"1"})};
    }
    // An index that is not a number reads as 0, which is row 0.
    const int row = std::atoi(std::string(*index).c_str());
    if (row == 8) {
        card.userTable[11] = std::string(*name);
    } else if (row >= 0 && row < 8 && reader.Rest().size() == 34 && faults.forgetsUsers) {
        // Says it took the user, and did not.
    } else if (row >= 0 && row < 8 && reader.Rest().size() == 34 && !faults.notOk) {
        // The key part must be exactly 34 bytes. The auth key is bytes 0 to 15 and the priv key is
        // bytes 17 to 32; bytes 16 and 33 are not kept.
        const std::string_view keys = reader.Rest();
        card.authKeys[static_cast<std::size_t>(row)] = std::string(keys.substr(0, 16));
        card.privKeys[static_cast<std::size_t>(row)] = std::string(keys.substr(17, 16));
        int levels =
            std::atoi(card.userTable[1].c_str()) + 256 * std::atoi(card.userTable[2].c_str());
        const int code = std::atoi(std::string(*level).c_str()) & 3;
        // Each row owns two bits of the levels: row r uses bits 2r and 2r + 1. Writing row 2 with
        // level 3 over the factory 9: 9 & ~48 is 9, 3 << 4 is 48, and the result 57 is stored as
        // low byte 57 and high byte 0.
        levels = (levels & ~(3 << (2 * row))) | (code << (2 * row));
        card.userTable[1] = std::to_string(levels & 0xFF);
        card.userTable[2] = std::to_string(levels >> 8);
        card.userTable[3 + static_cast<std::size_t>(row)] = std::string(*name);
    } else if (!faults.notOk) {
        // A row outside 0 to 8, or keys of another length, gets Error 1 unless notOk is set, in
        // which case it falls through to FAIL.
        return {ReplyLine(wire::kError, {"1"})};
    }
    return {ReplyLine(command, {status})};
}

// A request the card took (its account and password right): what it reads, writes or resets.
std::vector<std::string> AnswerAdmitted(Card& card, const std::string& command,
                                        std::string_view request,
                                        const std::vector<std::string>& payload,
                                        const Faults& faults) {
    // Configure is answered even with ignoreWrites set, and its clock fields show the card's time
    // now.
    if (command == wire::kConfigure) {
        return {ReplyLine(command, WithClock(card))};
    }
    // A write ignored in silence gets no reply at all, not even a status, and changes nothing.
    if (faults.ignoreWrites && (command == wire::kSetConfigure || command == wire::kSetSnmpv3)) {
        return {};
    }
    if (command == wire::kSetConfigure) {
        return AnswerSetConfigure(card, payload, faults);
    }
    if (command == wire::kReset) {
        // A Reset restores the factory configuration and sends no reply. The clock offset is kept,
        // so WithClock goes on reporting the card's running time over the factory clock fields.
        card.configuration =
            FactoryConfiguration(card, card.number, card.configuration.size() > 22);
        return {};
    }
    if (command == wire::kSnmpv3) {
        return {ReplyLine(command, card.userTable)};
    }
    if (command == wire::kSetSnmpv3) {
        return AnswerSetSnmpv3(card, request, faults);
    }
    if (command == wire::kResetSnmpv3) {
        // ResetSnmpv3 also empties every written key, so every row goes back to keys from the
        // factory passphrase; no reply is sent.
        card.userTable = FactoryUserTable(card.address);
        card.authKeys = {};
        card.privKeys = {};
        return {};
    }
    // Any other command, once admitted, gets Error 1.
    return {ReplyLine(wire::kError, {"1"})};
}

std::vector<std::string> Replies(Card& card, std::string_view request, bool broadcast,
                                 const Faults& faults, Answered& effects) {
    // A silent card drops every request, Discover included, before it is parsed.
    if (faults.silent) {
        return {};
    }
    const std::vector<std::string> f = Split(request);
    // A line without the request tag and a command is ignored rather than answered with an error.
    if (f.size() < 2 || f[0] != wire::kRequestTag) {
        return {};
    }
    const std::string& command = f[1];
    // The malformed fault answers any tagged request, Discover included and before the command is
    // looked at, with three lines that each differ from a well-formed reply.
    if (faults.malformed) {
        return {"QorinWebConfig\t" + command, "qorinwebconfig\t" + command + "\tOK\t",
                std::string("QorinWebConfig\0\tDiscover\t", 25)};
    }
    if (command == wire::kDiscover) {
        // With unicastOnly, a broadcast Discover gets nothing, while one sent to the card's own
        // address is answered.
        return broadcast && faults.unicastOnly ? std::vector<std::string>{} : AnswerDiscover(card);
    }
    const bool upgrade = command == wire::kUpgrade;
    // Upgrade carries only the account and password; the other requests carry two fields before
    // them, starting with the address, so they need four.
    const std::size_t identityFields = upgrade ? 2 : 4;
    // Too few identity fields gets Error 1 before the broadcast filter runs, so every card answers
    // a short broadcast with it.
    if (f.size() < 2 + identityFields) {
        return {ReplyLine(wire::kError, {"1"})};
    }
    // A broadcast Upgrade names no address, so every card takes it.
    if (broadcast && !upgrade) {
        // Only the card the request names takes a broadcast copy.
        Ipv4Address named{};
        if (!ParseDottedAddress(f[2], named) || (named != card.address && named != card.knownAs)) {
            return {};
        }
    }
    // error1 comes after the broadcast filter, so only the named card answers a broadcast with it.
    if (faults.error1) {
        return {ReplyLine(wire::kError, {"1"})};
    }
    const std::string& account = upgrade ? f[2] : f[4];
    const std::string& password = upgrade ? f[3] : f[5];
    // A wrong account or password gets Error 2.
    if (account != card.account || password != card.password) {
        return {ReplyLine(wire::kError, {"2"})};
    }
    if (upgrade) {
        // Only an OK sets fetchesFirmware, which the caller reads back from effects.
        effects.fetchesFirmware = !faults.notOk;
        return {ReplyLine(command, {faults.notOk ? "FAIL" : std::string(wire::kOk)})};
    }
    // The payload handed on is every field after the six of the header.
    return AnswerAdmitted(card, command, request, std::vector<std::string>(f.begin() + 6, f.end()),
                          faults);
}

}  // namespace

Answered Answer(Card& card, std::string_view request, bool broadcast, const Faults& faults) {
    // users() ties references to the live user state, while before is a copy taken first.
    // Comparing them after Replies shows whether any name, level, key or context changed,
    // whichever request changed it.
    const auto users = [&card] { return std::tie(card.userTable, card.authKeys, card.privKeys); };
    const auto before = std::make_tuple(card.userTable, card.authKeys, card.privKeys);
    Answered answered;
    answered.replies = Replies(card, request, broadcast, faults, answered);
    answered.usersChanged = users() != before;
    return answered;
}

}  // namespace parvolink::cardsim
