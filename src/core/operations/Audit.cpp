// SPDX-License-Identifier: GPL-3.0-or-later
// What an audit reads of a card over its own protocol: the configuration, the SNMPv3 users of
// a card that has them, and whether the card still takes the factory account.
#include "core/operations/Definition.h"

namespace parvolink::operations {
namespace {

bool HasSnmpv3(CardRun& run) {
    return GatesFor(run.card.version, run.card.model).showSnmpv3;
}

// A card read with the factory account has just said that it takes it.
bool NotReadWithFactoryAccount(CardRun& run) {
    if (run.card.account == kFactoryAccount && run.card.password == kFactoryPassword) {
        run.factoryAccepted = true;
        return false;
    }
    return true;
}

void FactoryAccountNoted(CardRun& run, std::optional<bool> accepted) {
    run.factoryAccepted = accepted;
}

}  // namespace

const OperationDef& AuditOperation() {
    // A second device at the card's address is one of its findings.
    static const OperationDef definition{.operation = Operation::Audit,
                                         .steps = {steps::kIdentify,
                                                   steps::kReadConfiguration,
                                                   {.request = Step::Snmpv3, .runs = HasSnmpv3},
                                                   {.request = Step::Configure,
                                                    .runs = NotReadWithFactoryAccount,
                                                    .factoryNoted = FactoryAccountNoted}},
                                         .readsBeside = true};
    return definition;
}

}  // namespace parvolink::operations
