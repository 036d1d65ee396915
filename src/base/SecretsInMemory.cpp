// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/SecretsInMemory.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace parvolink {

void KeepSecretsOutOfDumps() {
#if defined(__linux__)
    // The static makes prctl run only on the first call; later calls find it done, and its result
    // is not used.
    static const bool done = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    static_cast<void>(done);
#endif
}

}  // namespace parvolink
