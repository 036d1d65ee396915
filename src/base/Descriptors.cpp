// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Descriptors.h"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

namespace parvolink {

std::optional<DescriptorRoom> Descriptors() {
    rlimit files{};
    // An unlimited or unreadable limit gives none, and FittingDescriptors then grants everything
    // wanted.
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    DescriptorRoom room{static_cast<std::size_t>(files.rlim_cur), 0};
    std::error_code error;
    // If listing /proc/self/fd fails, counting stops with what was counted so far, possibly 0.
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++room.open;
    }
    return room;
}

std::size_t FittingDescriptors(std::size_t wanted, std::size_t spare) {
    const std::optional<DescriptorRoom> room = Descriptors();
    if (!room) {
        return wanted;
    }
    // Example: limit 1024, open 20, spare 4 gives 1000, clamped to a wanted 50 gives 50; with 1020
    // open it is 1, and a wanted 0 also gives 1.
    const std::size_t free =
        room->limit > room->open + spare ? room->limit - room->open - spare : 1;
    return std::clamp<std::size_t>(free, 1, std::max<std::size_t>(wanted, 1));
}

}  // namespace parvolink
