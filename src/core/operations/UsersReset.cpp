// SPDX-License-Identifier: GPL-3.0-or-later
// A card's SNMPv3 users back to their defaults: nothing answers the ResetSNMPv3.
#include "core/operations/Definition.h"

namespace parvolink::operations {

const OperationDef& ResetUsersOperation() {
    static const OperationDef definition{Operation::ResetUsers,
                                         {steps::kIdentifyWithSnmpv3,
                                          steps::kReadUsers,
                                          {.kind = StepKind::Edit},
                                          {.request = Step::ResetSnmpv3}}};
    return definition;
}

}  // namespace parvolink::operations
