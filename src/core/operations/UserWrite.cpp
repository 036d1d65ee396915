// SPDX-License-Identifier: GPL-3.0-or-later
// Writing one SNMPv3 user of a card: the users are read, the user put in their record with the
// checks of the window's user dialog, and the record written back.
#include "core/config/ConfigurationFields.h"
#include "core/config/UsmConfiguration.h"
#include "core/operations/Definition.h"

namespace parvolink::operations {
namespace {

std::optional<std::string> PutUser(UsmConfiguration& users, const Job::User& user) {
    if (auto message = SubmitKey(users, user.index, user.name, user.level, user.authPassword,
                                 user.privPassword)) {
        return OneLine(message->text);
    }
    return std::nullopt;
}

std::optional<std::string> PutJobUser(CardRun& run) {
    return PutUser(run.users, run.job.user);
}

void UserChanged(CardRun& run, const CardRun& before) {
    const int row = run.job.user.index;
    const auto at = static_cast<std::size_t>(row);
    const std::string prefix = "user-" + std::to_string(row) + "-";
    const std::string& name = before.users.userNames[at];
    const int level = LevelOf(before.users.securityLevels, row);
    if (name != run.users.userNames[at]) {
        run.changes.push_back({prefix + "name", name, run.users.userNames[at]});
    }
    if (level != run.job.user.level) {
        run.changes.push_back({prefix + "level", LevelName(level), LevelName(run.job.user.level)});
    }
    // The keys are never read back: unless the agent answered with the passwords, they are
    // written.
    if (run.job.user.level > NoAuthNoPriv && !(run.changes.empty() && run.userAnswers)) {
        run.changes.push_back({prefix + "keys", "(not known)", "(from the passwords given)"});
    }
}

std::string UserPayload(const CardRun& run) {
    return SetSnmpv3UserPayload(run.users);
}

std::optional<std::string> PasswordsFit(const Job& job) {
    UsmConfiguration users;
    return PutUser(users, job.user);
}

}  // namespace

const OperationDef& WriteUserOperation() {
    static const OperationDef definition{
        .operation = Operation::WriteUser,
        .steps = {steps::kIdentifyWithSnmpv3,
                  steps::kReadUsers,
                  {.kind = StepKind::Edit, .check = PutJobUser, .changes = UserChanged},
                  {.request = Step::SetSnmpv3, .payload = UserPayload}},
        .setsSomething = true,
        .checkWithoutCard = PasswordsFit};
    return definition;
}

}  // namespace parvolink::operations
