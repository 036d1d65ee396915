// SPDX-License-Identifier: GPL-3.0-or-later
// How many more files (sockets, pipes) this process may open: what many cards at once are
// fitted to, so that a low limit (ulimit -n) slows a run down rather than fail its cards.
#pragma once

#include <cstddef>
#include <optional>

namespace parvolink {

struct DescriptorRoom {
    std::size_t limit = 0;  // the process's soft limit
    std::size_t open = 0;   // open now
};

// None when there is no limit, or it cannot be read.
std::optional<DescriptorRoom> Descriptors();

// Of wanted things that each hold a descriptor, how many fit now with spare descriptors left
// over (at least 1); wanted when no limit is known.
std::size_t FittingDescriptors(std::size_t wanted, std::size_t spare);

}  // namespace parvolink
