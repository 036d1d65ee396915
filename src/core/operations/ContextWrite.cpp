// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a card's SNMPv3 context name: the users are read, the name put in their record, and
// the record written back.
#include "core/config/UsmConfiguration.h"
#include "core/operations/Definition.h"

namespace parvolink::operations {
namespace {

std::optional<std::string> PutContext(CardRun& run) {
    run.users.contextName = run.job.context.substr(0, usm::kTextLength);
    return std::nullopt;
}

void ContextChanged(CardRun& run, const CardRun& before) {
    if (before.users.contextName != run.users.contextName) {
        run.changes.push_back({"context-name", before.users.contextName, run.users.contextName});
    }
}

std::string ContextPayload(const CardRun& run) {
    return SetSnmpv3ContextPayload(run.users);
}

}  // namespace

const OperationDef& WriteContextOperation() {
    static const OperationDef definition{
        .operation = Operation::WriteContext,
        .steps = {steps::kIdentifyWithSnmpv3,
                  steps::kReadUsers,
                  {.kind = StepKind::Edit, .check = PutContext, .changes = ContextChanged},
                  {.request = Step::SetSnmpv3, .payload = ContextPayload}},
        .setsSomething = true};
    return definition;
}

}  // namespace parvolink::operations
