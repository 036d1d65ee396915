// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the accounts file: any bytes as its text. Nothing crashes; a refusal names the line and
// says what is wrong in words of its own, never quoting the file (a column may be a password);
// what is taken is a card's account as a card keeps it.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/devices/Accounts.h"
#include "core/devices/DeviceList.h"

namespace {

using namespace parvolink;

// The line's number, then one of the reasons the reader gives.
bool OwnWords(const std::string& error) {
    constexpr std::array<std::string_view, 4> kReasons = {
        "its first column is not a card's address, a MAC address or *",
        "give CARD ACCOUNT PASSWORD",
        "the account has more than 8 characters",
        "the password has more than 8 characters, more than a card keeps",
    };
    if (error.rfind("line ", 0) != 0) {
        return false;
    }
    std::size_t at = 5;
    while (at < error.size() && error[at] >= '0' && error[at] <= '9') {
        ++at;
    }
    if (at == 5 || error.compare(at, 2, ": ") != 0) {
        return false;
    }
    const std::string_view reason = std::string_view(error).substr(at + 2);
    for (const std::string_view known : kReasons) {
        if (reason == known) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto accounts = Accounts::Parse(text, error);
    if (!accounts) {
        if (!OwnWords(error)) {
            std::abort();
        }
        return 0;
    }
    for (const Ipv4Address& address : {Ipv4Address{198, 51, 100, 2}, Ipv4Address{0, 0, 0, 0}}) {
        for (const char* mac : {"00:C0:B7:33:64:02", "", "not a mac"}) {
            if (const auto found = accounts->For(address, mac)) {
                if (found->account.empty() || found->account.size() > devices::kAccountLength ||
                    found->password.empty() || found->password.size() > devices::kPasswordLength) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}
