// SPDX-License-Identifier: GPL-3.0-or-later
// A card's configuration back to its defaults (from version 1.12): nothing answers the Reset,
// and the card restarts.
#include "core/operations/Definition.h"

namespace parvolink::operations {
namespace {

std::optional<std::string> CanReset(CardRun& run) {
    if (GatesFor(run.card.version, run.card.model).showReset) {
        return std::nullopt;
    }
    return "this card (version " + run.card.version + ") cannot be reset to its defaults from here";
}

}  // namespace

const OperationDef& ResetConfigurationOperation() {
    static const OperationDef definition{Operation::ResetConfiguration,
                                         {{.request = Step::Identify, .check = CanReset},
                                          steps::kReadConfiguration,
                                          {.kind = StepKind::Edit},
                                          {.request = Step::Reset, .sent = &exchange::kResetting}}};
    return definition;
}

}  // namespace parvolink::operations
