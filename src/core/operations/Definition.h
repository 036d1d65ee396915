// SPDX-License-Identifier: GPL-3.0-or-later
// An operation as data: its steps in order and, for each step, the request it sends, what it
// takes from the reply, its check, the changes it reports and what its silence means. The
// driver runs them the same way under the window and under the command line; each operation
// is defined in a file of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Message.h"
#include "core/config/DeviceConfiguration.h"
#include "core/config/UsmConfiguration.h"
#include "core/operations/Job.h"
#include "core/protocol/CardIdentity.h"
#include "core/protocol/Exchange.h"

namespace parvolink::operations {

// What a run has learnt of its card so far, and what it will write.
struct CardRun {
    CardIdentity card;  // as it described itself, with the account and password in use
    Job job;
    DeviceConfiguration configuration;  // as read, then as the job changes it
    UsmConfiguration users;             // as read, then as the job changes them
    bool usersRead = false;
    // The user the job writes already answers on the card's agent with the job's passwords.
    bool userAnswers = false;
    std::vector<Change> changes;
    // Other MAC addresses that answered a Discover to the card's address: other devices there.
    std::vector<std::string> otherMacs;
    // Audit: whether the card takes the factory account; none when it did not say.
    std::optional<bool> factoryAccepted;
};

enum class StepKind {
    Request,  // a request to the card and its reply
    Edit,     // what to write is decided: by the window's dialog, or by the job
    Fetch,    // the card fetches the firmware file from this PC
    Confirm,  // the card is asked until it comes back with the file's version
    Moved,    // the card is asked at the address just written until it answers there
    Vacant,   // the address the card is to move to is asked first: another card there refuses
};

struct StepDef {
    StepKind kind = StepKind::Request;
    Step request = Step::Identify;
    // Whether the step is run on this card (none: always); false passes over it.
    bool (*runs)(CardRun& run) = nullptr;
    // Once the step is answered (or, for Edit, by the job): the fault that ends the run as bad
    // input, before anything is written. It may change what the run writes.
    std::optional<std::string> (*check)(CardRun& run) = nullptr;
    // What the step changes, from the run before its check.
    void (*changes)(CardRun& run, const CardRun& before) = nullptr;
    // A write's payload after the identity fields, from the run (the window's comes from its
    // dialog instead).
    std::string (*payload)(const CardRun& run) = nullptr;
    // Asked with the factory account once the copies of the read before it have come: its
    // answer, refusal or silence is only noted (none: silence or another refusal), and the
    // run goes on.
    void (*factoryNoted)(CardRun& run, std::optional<bool> accepted) = nullptr;
    // What a step that awaits no reply says once it is sent.
    const Message* sent = nullptr;
};

struct OperationDef {
    Operation operation;
    std::vector<StepDef> steps;
    // It sets values: a card that has them already is left unwritten.
    bool setsSomething = false;
    // It reads the card only to say what answers at its address (the audit reports a second
    // device as a finding): it goes on where another device answers too. Every other
    // operation, a read as a write, waits a moment after the card said who it is and goes on
    // only where the card alone answers: one device's settings are never given as another's.
    bool readsBeside = false;
    // What is refused before any card is asked: a value no card takes.
    std::optional<std::string> (*checkWithoutCard)(const Job& job) = nullptr;
    // A read the window's dialog may go on to write, or to reset: as which operations.
    std::optional<Operation> writtenAs = std::nullopt;
    std::optional<Operation> resetAs = std::nullopt;
};

const OperationDef& DefinitionOf(Operation operation);

// What can be refused before any card is asked: values no card's form takes (a port of 99999,
// a bad date, a mask with gaps), SNMPv3 passwords too short for the level. The first fault as
// one line; nothing when the job may go to the cards.
std::optional<std::string> CheckWithoutCard(const Job& job);

// Step hooks several operations share.
namespace steps {
// The card's version has SNMPv3 (2.0 or later).
std::optional<std::string> NeedsSnmpv3(CardRun& run);
inline constexpr StepDef kIdentify{.request = Step::Identify};
inline constexpr StepDef kReadConfiguration{.request = Step::Configure};
inline constexpr StepDef kReadUsers{.request = Step::Snmpv3};
inline constexpr StepDef kIdentifyWithSnmpv3{.request = Step::Identify, .check = NeedsSnmpv3};
}  // namespace steps

// The operations, each defined in its own file.
#define PARVOLINK_OPERATION_DEFINED(name) const OperationDef& name##Operation();
PARVOLINK_OPERATIONS(PARVOLINK_OPERATION_DEFINED)
#undef PARVOLINK_OPERATION_DEFINED

}  // namespace parvolink::operations
