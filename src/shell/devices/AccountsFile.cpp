// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/devices/AccountsFile.h"

#include "base/SecretsInMemory.h"
#include "shell/files/LimitedFile.h"

namespace parvolink {
namespace {

// A file of accounts for thousands of cards is far smaller.
constexpr std::size_t kLongestAccountsFile = 1 << 20;

}  // namespace

std::optional<Accounts> ReadAccountsFile(const std::string& path, std::string& error,
                                         AccountsFileFault& fault) {
    std::string text;
    // Refuses anything but a regular file of at most 1 << 20 bytes (1 MiB) whose mode gives group
    // and others no access at all, so a pipe, a device, a directory or a file with mode 644 is
    // turned away before its bytes are kept.
    const LimitedFileRules rules{
        .limit = kLongestAccountsFile, .regularOnly = true, .ownerOnly = true};
    switch (ReadLimitedFile(path, rules, text)) {
        case LimitedFileFault::None:
            break;
        case LimitedFileFault::Unreadable:
            fault = AccountsFileFault::Unreadable;
            error = "cannot read the accounts file " + path;
            return std::nullopt;
        case LimitedFileFault::OpenToOthers:
            fault = AccountsFileFault::Refused;
            error = path + ": group or others may read it (chmod 600 it)";
            return std::nullopt;
        // Every other fault lands here, such as a directory, a device or a file of more than 1
        // MiB.
        default:
            fault = AccountsFileFault::Refused;
            error = path + " is not a file of accounts (a regular file of at most 1 MiB)";
            return std::nullopt;
    }
    fault = AccountsFileFault::None;
    // Reached only once the whole file is in text, and before it is parsed.
    KeepSecretsOutOfDumps();
    auto accounts = Accounts::Parse(text, error);
    // A file read whole but not parsed is Refused, not Unreadable, and the parser's message is
    // prefixed with the path.
    if (!accounts) {
        fault = AccountsFileFault::Refused;
        error = path + ": " + error;
    }
    return accounts;
}

}  // namespace parvolink
