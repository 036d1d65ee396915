// SPDX-License-Identifier: GPL-3.0-or-later
// Identify: the card says who it is (MAC address, version, model, flash) to a Discover sent to
// its address; discover and the SNMP commands need nothing more of it.
#include "core/operations/Definition.h"

namespace parvolink::operations {

const OperationDef& IdentifyOperation() {
    static const OperationDef definition{Operation::Identify, {steps::kIdentify}};
    return definition;
}

}  // namespace parvolink::operations
