// SPDX-License-Identifier: GPL-3.0-or-later
// A command's texts for the help, given once where the command is made; and the run most
// commands have: each card's task, its record printed as it ends.
#pragma once

#include "app/cli/Command.h"
#include "app/cli/Stages.h"

namespace parvolink::cli::commands {

class Named : public Command {
public:
    Named(QStringList words, const char* arguments, const char* summary, const char* description)
        : Command({.words = std::move(words),
                   .arguments = arguments,
                   .summary = summary,
                   .description = description}) {}
    std::vector<std::unique_ptr<Stage>> Stages() override { return InOrder(CardTasks({})); }
};

}  // namespace parvolink::cli::commands
