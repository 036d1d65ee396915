// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/snmp/SnmpTypes.h"

#include <charconv>

namespace parvolink::snmp {

std::optional<Oid> ParseOid(std::string_view text) {
    // One leading dot is dropped, so ".1.3.6" and "1.3.6" parse alike.
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
    }
    Oid oid;
    while (!text.empty()) {
        std::uint32_t arc = 0;
        // from_chars into an unsigned arc rejects a sign and reports an arc past 2^32 - 1 as out
        // of range. Either one makes the whole text fail.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), arc);
        if (error != std::errc() || end == text.data()) {
            return std::nullopt;
        }
        oid.push_back(arc);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (!text.empty()) {
            // A dot must follow each arc and be followed by another one, so "1.3." and "1.3x"
            // fail. "1..3" fails at the next from_chars, which finds no digit.
            if (text.front() != '.' || text.size() == 1) {
                return std::nullopt;
            }
            text.remove_prefix(1);
        }
    }
    // Empty text and a single arc such as "1" are rejected, as is anything shorter than two arcs.
    if (oid.size() < 2) {
        return std::nullopt;
    }
    return oid;
}

std::string FormatOid(const Oid& oid) {
    // The arcs are joined with dots and no leading dot, and an empty oid gives empty text. The
    // result parses back through ParseOid whenever it has two or more arcs.
    std::string text;
    for (const std::uint32_t arc : oid) {
        text += (text.empty() ? "" : ".") + std::to_string(arc);
    }
    return text;
}

std::string_view OutcomeText(Outcome outcome) {
    // Each enumerator returns from its own case, so the empty string after the switch is reached
    // only by a value outside the enumeration.
    switch (outcome) {
        case Outcome::Answered:
            return "answered";
        case Outcome::UnknownUser:
            return "unknown user";
        case Outcome::WrongDigest:
            return "wrong digest (wrong authentication password)";
        case Outcome::WrongPrivacy:
            return "wrong privacy password";
        case Outcome::NotInTimeWindow:
            return "not in time window";
        case Outcome::UnknownEngine:
            return "unknown engine ID";
        case Outcome::UnsupportedLevel:
            return "unsupported security level for this user";
        case Outcome::DecryptionError:
            return "decryption error (wrong privacy password)";
        case Outcome::OtherReport:
            return "the agent reported an error";
        case Outcome::NoResponse:
            return "no response";
        case Outcome::LocalFault:
            return "could not send the request";
        case Outcome::Interrupted:
            return "interrupted";
    }
    return "";
}

Outcome OutcomeOfReport(const Oid& reported) {
    // usmStats (RFC 3414): 1.3.6.1.6.3.15.1.1.N.0
    static const Oid kUsmStats = {1, 3, 6, 1, 6, 3, 15, 1, 1};
    // The reported OID must start with usmStats and have at least one arc after it. What follows
    // that arc, usually .0, is not checked.
    if (reported.size() < kUsmStats.size() + 1 ||
        !std::equal(kUsmStats.begin(), kUsmStats.end(), reported.begin())) {
        return Outcome::OtherReport;
    }
    // The arc after usmStats picks the reason: 1.3.6.1.6.3.15.1.1.3.0 gives UnknownUser. Arcs
    // beyond 6 give OtherReport.
    switch (reported[kUsmStats.size()]) {
        case 1:
            return Outcome::UnsupportedLevel;
        case 2:
            return Outcome::NotInTimeWindow;
        case 3:
            return Outcome::UnknownUser;
        case 4:
            return Outcome::UnknownEngine;
        case 5:
            return Outcome::WrongDigest;
        case 6:
            return Outcome::DecryptionError;
        default:
            return Outcome::OtherReport;
    }
}

Oid SysNameOid() {
    return {1, 3, 6, 1, 2, 1, 1, 5, 0};
}

std::string SystemName(const std::vector<Value>& values) {
    const Oid name = SysNameOid();
    for (const Value& value : values) {
        // The first sysName that is present and held as text wins. A numeric or otherType one is
        // skipped, so it yields empty text as if it were missing.
        if (value.oid == name && value.present && !value.number && !value.otherType) {
            return value.text;
        }
    }
    return {};
}

Message UserNotVerified(std::string_view user, std::string_view address, Outcome outcome) {
    // The message is built from its text, the title "Warning" and the warning icon. The text names
    // the user, the address and the outcome's phrase.
    return {"The SNMPv3 user \"" + std::string(user) + "\" was written, but the SNMP agent at " +
                std::string(address) + " does not accept it: " + std::string(OutcomeText(outcome)) +
                ".",
            "Warning", MessageIcon::Warning};
}

}  // namespace parvolink::snmp
