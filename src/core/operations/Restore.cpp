// SPDX-License-Identifier: GPL-3.0-or-later
// A backup's settings put on a card, a replacement: the card is read, the backup's fields put
// in its record with every check of the configuration dialog, its SNMPv3 users and context
// with the user dialog's; then only what differs is written: the configuration, the move to
// the backup's address (the card then asked there until it answers), the context and each
// user. A user whose level needs passwords that were not given is listed, not written.
#include <algorithm>

#include "core/config/UsmConfiguration.h"
#include "core/operations/ConfigurationWrite.h"
#include "core/operations/Definition.h"

namespace parvolink::operations {
namespace {

bool HasSnmpv3(const CardRun& run) {
    return GatesFor(run.card.version, run.card.model).showSnmpv3;
}

bool ReadsUsers(CardRun& run) {
    return HasSnmpv3(run) && (!run.job.users.empty() || run.job.restoredContext);
}

// A level this program writes (a card's own table may hold bits that are none of them).
bool KnownLevel(const Job::User& user) {
    return user.level >= NoAuthNoPriv && user.level <= AuthPriv;
}

// A user is written when its level is known and the passwords it needs were given.
bool Writable(const Job::User& user) {
    return KnownLevel(user) && (user.level < AuthNoPriv || !user.authPassword.empty()) &&
           (user.level < AuthPriv || !user.privPassword.empty());
}

// A change the job asks for and the run does not make, and why.
Change NotWritten(std::string field, std::string before, const std::string& why) {
    return {std::move(field), std::move(before), "(not written: " + why + ")", why};
}

std::string UserPrefix(int row) {
    return "user-" + std::to_string(row) + "-";
}

// The backup's fields that the card has: a card of an older version lacks some.
std::vector<FieldChange> HeldFields(const CardRun& run) {
    const DialogGates gates = GatesFor(run.card.version, run.card.model);
    std::vector<FieldChange> held;
    for (const FieldChange& change : run.job.changes) {
        if (fleet::CardHasField(change.name, gates, run.configuration)) {
            held.push_back(change);
        }
    }
    return held;
}

std::optional<std::string> PutSettings(CardRun& run) {
    // What the card cannot hold is named among the changes, not a reason to write nothing.
    CardRun held = run;
    held.job.changes = HeldFields(run);
    if (auto fault = PutFields(held)) {
        return fault;
    }
    run.configuration = held.configuration;
    if (!run.usersRead) {
        return std::nullopt;
    }
    if (run.job.restoredContext) {
        run.users.contextName = run.job.restoredContext->substr(0, usm::kTextLength);
    }
    for (const Job::User& user : run.job.users) {
        if (!Writable(user)) {
            continue;
        }
        UsmConfiguration checked = run.users;
        if (auto message = SubmitKey(checked, user.index, user.name, user.level, user.authPassword,
                                     user.privPassword)) {
            return UserPrefix(user.index) + "name " + user.name + ": " + OneLine(message->text);
        }
        run.users.userNames[static_cast<std::size_t>(user.index)] = user.name;
    }
    return std::nullopt;
}

// What the card cannot take: the fields it lacks, and without SNMPv3 the context and users.
void NotHeldChanged(CardRun& run) {
    const std::vector<FieldChange> held = HeldFields(run);
    for (const FieldChange& change : run.job.changes) {
        if (std::none_of(held.begin(), held.end(),
                         [&change](const FieldChange& h) { return h.name == change.name; })) {
            run.changes.push_back(
                NotWritten(change.name, "(none)", "this card has no such setting"));
        }
    }
    if (run.usersRead || HasSnmpv3(run)) {
        return;
    }
    if (run.job.restoredContext) {
        run.changes.push_back(NotWritten("context-name", "(none)", "this card has no SNMPv3"));
    }
    for (const Job::User& user : run.job.users) {
        run.changes.push_back(
            NotWritten(UserPrefix(user.index) + "name", "(none)", "this card has no SNMPv3"));
    }
}

void SettingsChanged(CardRun& run, const CardRun& before) {
    FieldsChanged(run, before);
    NotHeldChanged(run);
    if (!run.usersRead) {
        return;
    }
    if (before.users.contextName != run.users.contextName) {
        run.changes.push_back({"context-name", before.users.contextName, run.users.contextName});
    }
    for (const Job::User& user : run.job.users) {
        const auto row = static_cast<std::size_t>(user.index);
        const std::string prefix = UserPrefix(user.index);
        if (!KnownLevel(user)) {
            run.changes.push_back(NotWritten(prefix + "level", "(as the card has it)",
                                             "the backup's level is unknown"));
            continue;
        }
        if (!Writable(user)) {
            run.changes.push_back(NotWritten(prefix + "keys", "(not known)", "no passwords given"));
            continue;
        }
        if (before.users.userNames[row] != user.name) {
            run.changes.push_back({prefix + "name", before.users.userNames[row], user.name});
        }
        const int level = LevelOf(before.users.securityLevels, user.index);
        if (level != user.level) {
            run.changes.push_back({prefix + "level", LevelName(level), LevelName(user.level)});
        }
        // A card never gives its keys back: they are written whenever the level has them.
        if (user.level > NoAuthNoPriv) {
            run.changes.push_back({prefix + "keys", "(not known)", "(from the passwords given)"});
        }
    }
}

bool ChangesAny(const CardRun& run, bool (*of)(const std::string& field)) {
    return std::any_of(run.changes.begin(), run.changes.end(),
                       [of](const Change& change) { return of(change.field); });
}

bool ConfigurationChanged(CardRun& run) {
    return std::any_of(run.changes.begin(), run.changes.end(), [](const Change& change) {
        return change.notWritten.empty() && change.field.rfind("user-", 0) != 0 &&
               change.field != "context-name";
    });
}

bool Moves(CardRun& run) {
    return run.job.withAddress && MovesCard(run);
}

bool ContextChanged(CardRun& run) {
    return run.usersRead &&
           ChangesAny(run, [](const std::string& field) { return field == "context-name"; });
}

std::string ContextPayload(const CardRun& run) {
    return SetSnmpv3ContextPayload(run.users);
}

const Job::User* UserAt(const CardRun& run, int row) {
    for (const Job::User& user : run.job.users) {
        if (user.index == row && Writable(user)) {
            return &user;
        }
    }
    return nullptr;
}

template <int Row>
bool UserChanged(CardRun& run) {
    return run.usersRead && UserAt(run, Row) != nullptr &&
           std::any_of(run.changes.begin(), run.changes.end(), [](const Change& change) {
               return change.field.rfind(UserPrefix(Row), 0) == 0;
           });
}

template <int Row>
std::string UserPayload(const CardRun& run) {
    const Job::User& user = *UserAt(run, Row);
    UsmConfiguration users = run.users;
    static_cast<void>(SubmitKey(users, Row, user.name, user.level, user.authPassword,
                                user.privPassword));  // checked before any write
    return SetSnmpv3UserPayload(users);
}

template <int Row>
constexpr StepDef WriteUserStep() {
    return {.request = Step::SetSnmpv3, .runs = UserChanged<Row>, .payload = UserPayload<Row>};
}

}  // namespace

const OperationDef& RestoreOperation() {
    static const OperationDef definition{
        .operation = Operation::Restore,
        .steps = {steps::kIdentify,
                  steps::kReadConfiguration,
                  {.request = Step::Snmpv3, .runs = ReadsUsers},
                  {.kind = StepKind::Edit, .check = PutSettings, .changes = SettingsChanged},
                  {.kind = StepKind::Vacant, .runs = Moves},
                  {.request = Step::SetConfigure,
                   .runs = ConfigurationChanged,
                   .payload = RecordPayload},
                  {.kind = StepKind::Moved, .runs = Moves},
                  {.request = Step::SetSnmpv3, .runs = ContextChanged, .payload = ContextPayload},
                  WriteUserStep<0>(),
                  WriteUserStep<1>(),
                  WriteUserStep<2>(),
                  WriteUserStep<3>(),
                  WriteUserStep<4>(),
                  WriteUserStep<5>(),
                  WriteUserStep<6>(),
                  WriteUserStep<7>()},
        .setsSomething = true};
    return definition;
}

}  // namespace parvolink::operations
