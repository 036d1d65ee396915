// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/config/DeviceConfiguration.h"

namespace parvolink::operations {

// A record whose every field a card may have, with values every card takes: a value put in
// it alone is refused only when no card would take it.
DeviceConfiguration NeutralConfiguration();

}  // namespace parvolink::operations
