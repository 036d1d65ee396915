// SPDX-License-Identifier: GPL-3.0-or-later
// What a run of an operation on one card is asked to do, and how it ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/ConfigurationFields.h"

namespace parvolink {

// Every operation, each defined in a file of its own by a function named after it
// (IdentifyOperation): adding one is a line here.
#define PARVOLINK_OPERATIONS(X) \
    X(Identify)                 \
    X(ReadConfiguration)        \
    X(WriteConfiguration)       \
    X(ResetConfiguration)       \
    X(ReadUsers)                \
    X(WriteUser)                \
    X(WriteContext)             \
    X(ResetUsers)               \
    X(Upgrade)                  \
    X(Audit)                    \
    X(Backup)                   \
    X(Restore)

enum class Operation {
#define PARVOLINK_OPERATION_NAME(name) name,
    PARVOLINK_OPERATIONS(PARVOLINK_OPERATION_NAME)
#undef PARVOLINK_OPERATION_NAME
};

}  // namespace parvolink

namespace parvolink::operations {

using fleet::ApplyFieldChanges;
using fleet::FieldChange;
using fleet::NamedValue;
using fleet::OneLine;
using fleet::ReadConfigurationFields;

// How a card's run ended; the numbers are the command line's exit codes.
enum class Result {
    Done = 0,
    Refused = 1,     // the card said no, or answered "Error"
    BadInput = 2,    // the request cannot be made as given; nothing was written
    NoResponse = 3,  // the card did not answer in time
    LocalFault = 4,  // this PC could not do its part
};
std::string_view ResultName(Result result);

// A setting a write changes: as the card has it, and as it would have it.
struct Change {
    std::string field;
    std::string before;
    std::string after;
    // Why the run does not write it, though the job asks for it (the card has no such setting,
    // no passwords were given); empty when it is written, or would be without --check.
    std::string notWritten{};
    bool operator==(const Change&) const = default;
};

// What a run does: an operation, and what it writes.
struct Job {
    Job(Operation o = Operation::Identify) : operation(o) {}  // NOLINT: named by its operation

    Operation operation;
    std::vector<FieldChange> changes;  // WriteConfiguration
    // WriteUser: the user written.
    struct User {
        int index = 0;
        std::string name;
        int level = 0;
        std::string authPassword;
        std::string privPassword;
    } user;
    std::string context;             // WriteContext: the context name
    std::filesystem::path firmware;  // Upgrade: the file named
    std::uint64_t firmwareSize = 0;  // Upgrade: as it was read, checked against the card's flash
    // Upgrade: after the transfer, ask the card (a Discover to its address every
    // kConfirmEveryTicks seconds, for at most confirmSeconds) until it comes back running the
    // file's version; done only then.
    // A card that came back with its old version fails then, not at the end of the wait: once
    // it was silent (restarting) and answers again, or once it has answered its old version
    // steadily for kSteadyOldSeconds.
    bool confirm = false;
    int confirmSeconds = 300;
    // Upgrade: a card already at the file's version or newer is left as it is.
    bool onlyOlder = false;
    // Writes in batches of this many cards, each batch ended before the next starts and none
    // after a batch with a failure; 0 writes as the cards come.
    int batch = 0;
    std::string firmwareVersion;  // the file's version field
    // Restore: the users a backup names (each written with user's passwords, when its level
    // needs them), its context name, and whether the card moves to the backup's address (then
    // it is asked there for at most confirmSeconds).
    std::vector<User> users;
    std::optional<std::string> restoredContext;
    bool withAddress = false;
};

// The account every card leaves the factory with (the account dialog's hints).
inline constexpr std::string_view kFactoryAccount = "admin";
inline constexpr std::string_view kFactoryPassword = "lanterns";

}  // namespace parvolink::operations
