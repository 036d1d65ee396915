// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/SmallFile.h"

#include "app/cli/ExitCodes.h"
#include "shell/files/LimitedFile.h"

namespace parvolink::cli {

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit,
                                         std::string& error, int* code) {
    // Other rules keep their defaults; as a result, files others may read are not refused through
    // this overload.
    return ReadSmallFile(path, LimitedFileRules{.limit = limit}, error, code);
}

std::optional<std::string> ReadSmallFile(const std::string& path, const LimitedFileRules& rules,
                                         std::string& error, int* code) {
    // Kept for the size message when the file is too large.
    const std::size_t limit = rules.limit;
    std::string bytes;
    const LimitedFileFault fault = ReadLimitedFile(path, rules, bytes);
    switch (fault) {
        case LimitedFileFault::None:
            return bytes;
        case LimitedFileFault::NotAFile:
            error = path + " is not a file";
            break;
        case LimitedFileFault::TooLarge:
            error = path + " is larger than " + std::to_string(limit) + " bytes";
            break;
        case LimitedFileFault::OpenToOthers:
            error = path + ": group or others may read it (chmod 600 it)";
            break;
        case LimitedFileFault::Interrupted:
            error = "interrupted while waiting for " + path;
            break;
        // Any other fault, Unreadable among them, gets the generic message.
        default:
            error = "cannot read " + path;
            break;
    }
    if (code != nullptr) {
        *code = fault == LimitedFileFault::Unreadable ? exitcode::kLocalFault : exitcode::kBadInput;
    }
    return std::nullopt;
}

}  // namespace parvolink::cli
