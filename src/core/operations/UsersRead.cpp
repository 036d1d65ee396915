// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a card's SNMPv3 users and context (from version 2.0): the window then opens its user
// dialog on them, which may go on to write or reset them; the command line lists them.
#include "core/operations/Definition.h"

namespace parvolink::operations {

std::optional<std::string> steps::NeedsSnmpv3(CardRun& run) {
    if (GatesFor(run.card.version, run.card.model).showSnmpv3) {
        return std::nullopt;
    }
    return "SNMPv3 needs a card of version 2.0 or later; this one is version " + run.card.version;
}

const OperationDef& ReadUsersOperation() {
    static const OperationDef definition{
        .operation = Operation::ReadUsers,
        .steps = {steps::kIdentifyWithSnmpv3, steps::kReadUsers, {.kind = StepKind::Edit}},
        .writtenAs = Operation::WriteUser,
        .resetAs = Operation::ResetUsers};
    return definition;
}

}  // namespace parvolink::operations
