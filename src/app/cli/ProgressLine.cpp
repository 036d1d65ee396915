// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/ProgressLine.h"

#include <algorithm>
#include <iostream>

#include "app/cli/CardRunner.h"
#include "app/cli/DiscoverSession.h"
#include "app/cli/RunState.h"
#include "shell/upgrade/FirmwareServer.h"

namespace parvolink::cli {
namespace {

constexpr int kBarWidth = 30;

std::string Bar(quint64 done, quint64 total) {
    // The fill is done * 30 / total, capped at 30; done 5 of total 20 gives 7 '#' and 25%, and a
    // zero total gives an empty bar.
    const quint64 filled = total == 0 ? 0 : std::min<quint64>(done * kBarWidth / total, kBarWidth);
    return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " +
           std::to_string(total == 0 ? 0 : done * 100 / total) + "%";
}

}  // namespace

void ProgressLine::Show(const RunState& run) {
    std::string line;
    // While cards are being run, their line replaces the discover's.
    if (run.runner) {
        line = std::to_string(run.cardsEnded) + " of " + std::to_string(run.cardsTotal) +
               " cards done";
        // Each running card adds its address, followed by its transfer bar when the firmware
        // server knows a transfer for that address.
        for (const fleet::CardTask* task : run.runner->Running()) {
            line += "  " + FormatDottedAddress(task->address());
            if (run.firmware) {
                if (const auto transfer = run.firmware->ProgressOf(task->address())) {
                    line += " " + Bar(static_cast<quint64>(transfer->block),
                                      static_cast<quint64>(transfer->blockCount));
                }
            }
        }
    } else if (run.discover) {
        const auto [sent, total] = run.discover->progress();
        line = "Discover " + Bar(sent, total) + "  " +
               std::to_string(run.discover->cards().size()) + " found";
    }
    // Cut to 160 characters so that many running cards do not wrap the line and break the in-place
    // redraw.
    line = line.substr(0, 160);
    if (shown_ && line == line_) {
        return;  // a terminal need not be redrawn for nothing
    }
    // Carriage return and erase-to-end-of-line, so a shorter line leaves nothing of the longer one
    // before it.
    std::cerr << "\r\033[K" << line << std::flush;
    line_ = line;
    shown_ = true;
}

void ProgressLine::Clear() {
    if (shown_) {
        std::cerr << "\r\033[K" << std::flush;
        shown_ = false;
    }
}

}  // namespace parvolink::cli
