// SPDX-License-Identifier: GPL-3.0-or-later
// The stages a command's run is made of, run one after the other: a discover, what is asked of
// the cards' agents first, the cards' own tasks, what is asked of them after (a question, or
// the command's probes), and the report of the cards kept to the end.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/cli/Command.h"
#include "app/cli/RunState.h"

namespace parvolink::cli {

struct RunShape;

class Stage {
public:
    virtual ~Stage() = default;
    // Starts; done follows once it has ended (at once when it has nothing to do).
    virtual void Start(RunState& run, std::function<void()> done) = 0;
    // The first signal: what may finish finishes, and done still follows. False when nothing
    // under way must finish: the run then ends at once.
    virtual bool Stop(RunState& /*run*/) { return false; }
    // Run too when the run ends at once after the cards began: their records are written.
    virtual bool RunsWhenCutShort() const { return false; }
    // Adds what it does to the run's shape.
    virtual void Shape(RunShape& /*shape*/) const {}
};
using StageList = std::vector<std::unique_ptr<Stage>>;

template <typename... More>
StageList InOrder(std::unique_ptr<Stage> first, More... more) {
    StageList stages;
    stages.push_back(std::move(first));
    (stages.push_back(std::move(more)), ...);
    return stages;
}

// Asks every card named, before its task starts; the answers go to the tasks
// (UserAlreadyAnswers).
std::unique_ptr<Stage> AskFirst(SnmpQuestion question);

struct CardsPlan {
    // Each card's record waits for the report; else it is written as the card ends.
    bool keep = false;
    // Asked of every card named at once, alongside the cards' own tasks: the stage takes the
    // longer of the two.
    std::optional<SnmpQuestion> alongside{};
    // With alongside: once every agent has answered, the cards still being identified are
    // given up (their identity stays unknown this run): a reading never waits on a card that
    // does not say who it is.
    bool endWithAlongside = false;
    // Each card, as it ends (before its record is written or kept).
    std::function<void(const fleet::CardTask&)> ended{};
};
// Every card's task, at most --parallel at once.
std::unique_ptr<Stage> CardTasks(CardsPlan plan);

// Asks the question of the cards kept that asked says.
std::unique_ptr<Stage> AskKept(SnmpQuestion question,
                               std::function<bool(const fleet::CardTask&)> asked);

// The probes of each card kept, in one round; their answers go to the report.
std::unique_ptr<Stage> AskProbes(std::function<std::vector<Probe>(const fleet::CardTask&)> probes,
                                 int timeoutMs);

struct ReportPlan {
    // The cards kept, first: what the command makes of them (files written, say).
    std::function<void(std::vector<fleet::CardTask>&)> settle{};
    // A card asked over SNMP (by Ask, or alongside its task) with its agent's answer; a card
    // whose answer a signal cut short has an answer saying so.
    std::function<bool(const fleet::CardTask&)> asked{};
    std::function<void(fleet::CardTask&, const snmp::Answer&)> answered{};
    // A card's probes' answers (none when a signal came first), in order.
    std::function<void(const fleet::CardTask&, const std::vector<snmp::Answer>&)> probed{};
    // The whole output, when it is not one record per card; why a card is left out goes to
    // errors.
    std::function<std::string(const std::vector<fleet::CardTask>&, std::ostream& errors)> whole{};
    // The run's exit code, from the worst of its cards' results.
    std::function<int(int worst, Format format)> exitCode{};
};
// The cards kept, in the order they were named, with what their agents answered: their
// records, and the run's exit code.
std::unique_ptr<Stage> ReportKept(ReportPlan plan);

// What a command's run does, read from its stages: whether its cards wait for the report,
// what is asked over SNMP of them (first, and after or alongside their tasks), which cards
// the report takes answers of, and what an answer makes of a card.
struct RunShape {
    bool keepsCards = false;
    std::optional<SnmpQuestion> askedFirst;
    std::optional<SnmpQuestion> question;
    std::function<bool(const fleet::CardTask&)> asked;
    std::function<void(fleet::CardTask&, const snmp::Answer&)> answered;
};
RunShape ShapeOf(const StageList& stages);

}  // namespace parvolink::cli
