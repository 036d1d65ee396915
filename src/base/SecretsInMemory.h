// SPDX-License-Identifier: GPL-3.0-or-later
// A process that holds a card's password keeps it out of core dumps: a crash, or gcore run by
// another user, must not leave the password in a file.
#pragma once

namespace parvolink {

// From now on the process is not dumped and other users' debuggers cannot attach to it. Once
// is enough; later calls change nothing.
void KeepSecretsOutOfDumps();

}  // namespace parvolink
