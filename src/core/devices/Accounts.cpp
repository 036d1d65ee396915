// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/devices/Accounts.h"

#include <cctype>

#include "base/ContentLines.h"
#include "core/devices/DeviceList.h"

namespace parvolink {
namespace {

// Only a space or a tab separates columns, so any other character, a CR among them, stays inside a
// field.
bool Blank(char c) {
    return c == ' ' || c == '\t';
}

// The next field of line from position at, and at moved past it and the blanks after it.
std::string_view Field(std::string_view line, std::size_t& at) {
    const std::size_t begin = at;
    while (at < line.size() && !Blank(line[at])) {
        ++at;
    }
    // Blanks before the field are not skipped, so a line that begins with a blank gives an empty
    // first field, and once at reaches the line's end every later call returns an empty field.
    const std::string_view field = line.substr(begin, at - begin);
    while (at < line.size() && Blank(line[at])) {
        ++at;
    }
    return field;
}

}  // namespace

std::string MacDigits(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else if (c != ':' && c != '-') {
            // Any other character, even a space, means the whole text is not a MAC address.
            return {};
        }
    }
    // The count is checked only at the end, so separators may stand anywhere: "0011:2233:4455"
    // gives "001122334455", while eleven or thirteen digits give an empty string.
    return digits.size() == 12 ? digits : std::string();
}

std::optional<Accounts> Accounts::Parse(std::string_view text, std::string& error) {
    Accounts accounts;
    for (const ContentLine& content : ContentLines(text)) {
        const std::string_view line = content.text;
        std::size_t at = 0;
        // The number is the line's number in the file, blank and '#' lines counted, not its count
        // among card lines.
        const std::string where = "line " + std::to_string(content.number) + ": ";
        const std::string_view card = Field(line, at);
        const std::string_view account = Field(line, at);
        Line entry;
        // The password is everything after the account and the blanks that follow it, so "* admin
        // my pass" gives the password "my pass".
        entry.account = {std::string(account), std::string(line.substr(at))};
        // With "*" both the address and the MAC address stay empty, which For takes as a line for
        // any card.
        if (card != "*") {
            // An address is tried first; the MAC form is read only when the column is not one.
            entry.address = ParseStrictAddress(card);
            entry.mac = entry.address ? std::string() : MacDigits(card);
            if (!entry.address && entry.mac.empty()) {
                // Named by its column, never quoted: columns in the wrong order would show a
                // password here.
                error = where + "its first column is not a card's address, a MAC address or *";
                return std::nullopt;
            }
        }
        // A line with only one or two columns leaves the account or the password empty; the card
        // column is checked first, so its fault is the one reported.
        if (account.empty() || entry.account.password.empty()) {
            error = where + "give CARD ACCOUNT PASSWORD";
            return std::nullopt;
        }
        // Too long is refused here, where DeviceList::Append and SetAccount cut the same limits
        // silently.
        if (account.size() > devices::kAccountLength) {
            error = where + "the account has more than " + std::to_string(devices::kAccountLength) +
                    " characters";
            return std::nullopt;
        }
        if (entry.account.password.size() > devices::kPasswordLength) {
            error = where + "the password has more than " +
                    std::to_string(devices::kPasswordLength) +
                    " characters, more than a card keeps";
            return std::nullopt;
        }
        accounts.lines_.push_back(std::move(entry));
    }
    return accounts;
}

std::optional<CardAccount> Accounts::For(const Ipv4Address& address, std::string_view mac) const {
    // When mac is not a MAC address, digits is empty, and a MAC line never matches it because its
    // own digits are never empty.
    const std::string digits = MacDigits(mac);
    for (const Line& line : lines_) {
        const bool any = !line.address && line.mac.empty();
        // The first match wins, so a "*" line placed above more specific lines takes every card.
        if (any || line.address == address || (!line.mac.empty() && line.mac == digits)) {
            return line.account;
        }
    }
    return std::nullopt;
}

}  // namespace parvolink
