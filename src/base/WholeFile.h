// SPDX-License-Identifier: GPL-3.0-or-later
// Files the program writes (outputs, exports, its settings) are replaced whole or not at all: the
// bytes go to a new file beside the old one, are flushed to the disk and checked, and only then
// is the new file renamed over the old. A full disk or a failing write leaves the old file as it
// was. Plain POSIX.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parvolink {

// Replaces the file at path (a link is followed to the file it names) with bytes. A file that
// existed keeps its permissions; a new one gets those the umask leaves of 0666. Nothing on
// success; otherwise why it failed, as the system says it ("No space left on device").
[[nodiscard]] std::optional<std::string> WriteWholeFile(const std::string& path,
                                                        std::string_view bytes);

}  // namespace parvolink
