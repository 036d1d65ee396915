// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line on a terminal's standard error: the discover's sweep, or the cards done and
// those under way with their transfers. Redrawn only when it changes; cleared before any line
// of its own is written.
#pragma once

#include <string>

namespace parvolink::cli {

struct RunState;

class ProgressLine {
public:
    void Show(const RunState& run);
    void Clear();

private:
    bool shown_ = false;
    std::string line_;  // what it shows now
};

}  // namespace parvolink::cli
