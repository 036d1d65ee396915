// SPDX-License-Identifier: GPL-3.0-or-later
// Reading everything of a card's settings that it gives back, in one pass: its configuration,
// then (from version 2.0) its SNMPv3 context and users.
#include "core/operations/Definition.h"

namespace parvolink::operations {
namespace {

bool HasSnmpv3(CardRun& run) {
    return GatesFor(run.card.version, run.card.model).showSnmpv3;
}

}  // namespace

const OperationDef& BackupOperation() {
    static const OperationDef definition{.operation = Operation::Backup,
                                         .steps = {steps::kIdentify,
                                                   steps::kReadConfiguration,
                                                   {.request = Step::Snmpv3, .runs = HasSnmpv3}}};
    return definition;
}

}  // namespace parvolink::operations
