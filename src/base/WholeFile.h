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

// What becomes of a symbolic link at the path written.
enum class AtLink {
    Follow,  // the file it names is replaced (a path the user names: the user made the link)
    Refuse,  // nothing is written (a file the program names itself in a directory it is given)
};

// Replaces the file at path with bytes. A file that existed keeps its permissions; a new one
// gets those the umask leaves of 0666. Nothing on success; otherwise why it failed, as the
// system says it ("No space left on device"). A link planted after the check is replaced
// itself by the rename, never followed.
[[nodiscard]] std::optional<std::string> WriteWholeFile(const std::string& path,
                                                        std::string_view bytes,
                                                        AtLink link = AtLink::Follow);

}  // namespace parvolink
