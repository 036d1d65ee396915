// SPDX-License-Identifier: GPL-3.0-or-later
// Files a user names (passwords, accounts, NAME=VALUE lines, labels) are small: read whole from
// their descriptor, whose own status is the one checked, never from a device (/dev/zero would
// never end), and at most a limit of bytes. A pipe may wait long for its writer: that wait, as
// every blocking read of the program's, ends when a signal comes (see SetReadInterruption).
// Plain POSIX; the callers word the faults.
#pragma once

#include <cstddef>
#include <string>

namespace parvolink {

struct LimitedFileRules {
    std::size_t limit = 0;     // bytes, at most
    bool regularOnly = false;  // else a pipe or a socket is read too
    bool ownerOnly = false;    // refused when group or others may read or write it
    bool noLink = false;       // a symbolic link is not followed: it is not a file
};

enum class LimitedFileFault {
    None,
    Unreadable,    // it cannot be opened or read: a fault of this PC's
    NotAFile,      // a device, a directory, (with regularOnly) a pipe, (with noLink) a link
    TooLarge,      // more than limit bytes
    OpenToOthers,  // with ownerOnly: group or others have access to it
    Interrupted,   // a signal came while it was waited for
};

// A descriptor that becomes readable when a signal comes (the read end of a signal handler's
// pipe): every wait for input below ends then. Nothing is read from it. -1: none.
void SetReadInterruption(int descriptor);
// Waits until descriptor has input (or its writer went); false when a signal came first.
bool WaitForInput(int descriptor);

// Reads the file into bytes; the fault, None when it was read whole.
LimitedFileFault ReadLimitedFile(const std::string& path, const LimitedFileRules& rules,
                                 std::string& bytes);

}  // namespace parvolink
