// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a card's configuration: the window then opens its dialog on it, which may go on to
// write or reset it; the command line prints it.
#include "core/operations/Definition.h"

namespace parvolink::operations {

const OperationDef& ReadConfigurationOperation() {
    static const OperationDef definition{
        .operation = Operation::ReadConfiguration,
        .steps = {steps::kIdentify, steps::kReadConfiguration, {.kind = StepKind::Edit}},
        .writtenAs = Operation::WriteConfiguration,
        .resetAs = Operation::ResetConfiguration};
    return definition;
}

}  // namespace parvolink::operations
