// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/config/DeviceConfiguration.h"
#include "core/operations/Definition.h"

namespace parvolink::operations {

// A record whose every field a card may have, with values every card takes: a value put in
// it alone is refused only when no card would take it.
DeviceConfiguration NeutralConfiguration();

// The job's fields put in the record read, as the configuration dialog takes them; the fields
// that changed; the record as SetConfigure writes it.
std::optional<std::string> PutFields(CardRun& run);
void FieldsChanged(CardRun& run, const CardRun& before);
std::string RecordPayload(const CardRun& run);
// The record written gives the card another address than the one it answers at.
bool MovesCard(CardRun& run);

}  // namespace parvolink::operations
