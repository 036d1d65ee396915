// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Stages.h"

#include <csignal>
#include <iostream>

#include "app/cli/CardRunner.h"
#include "app/cli/DiscoverSession.h"
#include "app/cli/ExitCodes.h"
#include "app/cli/SnmpStage.h"
#include "app/cli/TerminalText.h"

namespace parvolink::cli {

RunState::RunState(CliOptions& runOptions, Command& runCommand)
    : options(runOptions), command(runCommand) {}

RunState::~RunState() = default;

std::vector<std::string> RunState::NamedAddresses() const {
    std::vector<std::string> addresses;
    for (const Ipv4Address& card : options.cards) {
        addresses.push_back(FormatDottedAddress(card));
    }
    return addresses;
}

namespace {

using fleet::Result;

// Keeps each address's answer in answers.
SnmpStage::Done KeepAnswers(std::map<std::string, snmp::Answer>& answers,
                            std::vector<std::string> addresses, std::function<void()> then) {
    return [&answers, addresses = std::move(addresses),
            then = std::move(then)](const std::vector<snmp::Answer>& answered) {
        for (std::size_t i = 0; i < addresses.size() && i < answered.size(); ++i) {
            answers[addresses[i]] = answered[i];
        }
        then();
    };
}

// What is asked over SNMP may be given up at the first signal: nothing is written over it.
class SnmpAsking : public Stage {
public:
    // Ctrl+\ ends the run at once, what was asked cut short.
    bool Stop(RunState& run) override { return run.signal != SIGQUIT && Abandon(); }

protected:
    bool Abandon() {
        if (snmp_) {
            snmp_->Stop();
        }
        return snmp_ != nullptr;
    }

    std::unique_ptr<SnmpStage> snmp_;
};

class AskFirstStage : public SnmpAsking {
public:
    explicit AskFirstStage(SnmpQuestion question) : question_(std::move(question)) {}

    void Shape(RunShape& shape) const override { shape.askedFirst = question_; }

    // Nothing was written yet: the answers end the asking, and every card is told.
    bool Stop(RunState& /*run*/) override { return Abandon(); }

    void Start(RunState& run, std::function<void()> done) override {
        if (run.signal != 0) {
            done();
            return;
        }
        snmp_ = std::make_unique<SnmpStage>();
        const std::vector<std::string> addresses = run.NamedAddresses();
        snmp_->Start(question_, addresses,
                     KeepAnswers(run.firstAnswers, addresses, std::move(done)));
    }

private:
    SnmpQuestion question_;
};

class CardsStage : public Stage {
public:
    explicit CardsStage(CardsPlan plan) : plan_(std::move(plan)) {}

    void Shape(RunShape& shape) const override {
        shape.keepsCards = plan_.keep;
        if (plan_.alongside) {
            shape.question = plan_.alongside;
        }
    }

    void Start(RunState& run, std::function<void()> done) override {
        done_ = std::move(done);
        std::vector<std::unique_ptr<fleet::CardTask>> tasks;
        const fleet::Job job = run.command.Job();
        for (const Ipv4Address& card : run.options.cards) {
            tasks.push_back(std::make_unique<fleet::CardTask>(card, run.options.account,
                                                              run.password, run.hostAddress, job));
            fleet::CardTask& task = *tasks.back();
            task.HoldBeforeWriting(!run.options.keepGoing);
            task.CheckOnly(run.options.check);
            if (run.accounts) {
                task.UseAccounts(run.accounts, run.fallbackPassword);
            }
            const auto answer = run.firstAnswers.find(FormatDottedAddress(card));
            task.UserAlreadyAnswers(answer != run.firstAnswers.end() &&
                                    answer->second.outcome == snmp::Outcome::Answered &&
                                    answer->second.errorStatus.empty());
        }
        run.cardsTotal = static_cast<int>(tasks.size());
        run.runner = std::make_unique<CardRunner>(run.options.parallel, run.firmware);
        run.runner->WriteInBatches(job.batch);
        run.runner->Run(
            std::move(tasks), [this, &run](const fleet::CardTask& task) { Ended(run, task); },
            [this] {
                cardsDone_ = true;
                Finish();
            });
        if (run.signal != 0) {
            run.runner->Stop();  // a signal while the agents were asked first: every card is told
        }
        if (plan_.alongside && !cardsDone_) {
            // The agents' round trips overlap the cards' own: the run takes the longer of the
            // two.
            alongside_ = std::make_unique<SnmpStage>();
            const std::vector<std::string> addresses = run.NamedAddresses();
            alongside_->Start(*plan_.alongside, addresses,
                              KeepAnswers(run.answers, addresses, [this, &run] {
                                  answered_ = true;
                                  if (plan_.endWithAlongside && !cardsDone_) {
                                      run.runner->Stop();
                                  }
                                  Finish();
                              }));
        }
    }

    bool Stop(RunState& run) override {
        if (run.signal == SIGQUIT) {
            return false;
        }
        if (alongside_) {
            alongside_->Stop();  // nothing is written over SNMP: the readings are given up
        }
        if (!cardsDone_) {
            std::cerr << "parvolink-cli: stopping: no further card is started; writes under way "
                         "finish (a second signal ends at once)\n";
            run.runner->Stop();
        }
        return true;
    }

private:
    void Ended(RunState& run, const fleet::CardTask& task) {
        run.clearProgress();
        ++run.cardsEnded;
        if (plan_.ended) {
            plan_.ended(task);
        }
        run.exitCode = std::max(run.exitCode, exitcode::ExitCodeOf(task));
        if (task.result() == Result::BadInput || task.heldBy()) {
            // Why this card was refused, or held back, in a line of its own.
            std::cerr << "parvolink-cli: " << FormatDottedAddress(task.address()) << ": "
                      << ForTerminal(task.message()) << "\n";
        }
        if (plan_.keep) {
            run.kept.push_back(task);
        } else {
            run.output().Write(run.command.Describe(task));
        }
    }

    // The cards have ended, and the agents asked alongside have answered.
    void Finish() {
        if (cardsDone_ && (!alongside_ || answered_) && done_) {
            std::exchange(done_, nullptr)();
        }
    }

    CardsPlan plan_;
    std::function<void()> done_;
    std::unique_ptr<SnmpStage> alongside_;
    bool cardsDone_ = false;
    bool answered_ = false;
};

class AskStage : public SnmpAsking {
public:
    AskStage(SnmpQuestion question, std::function<bool(const fleet::CardTask&)> asked)
        : question_(std::move(question)), asked_(std::move(asked)) {}

    void Shape(RunShape& shape) const override { shape.question = question_; }

    void Start(RunState& run, std::function<void()> done) override {
        if (run.signal != 0) {
            done();
            return;
        }
        std::vector<std::string> addresses;
        for (const fleet::CardTask& task : run.kept) {
            if (asked_(task)) {
                addresses.push_back(FormatDottedAddress(task.address()));
            }
        }
        snmp_ = std::make_unique<SnmpStage>();
        snmp_->Start(question_, addresses, KeepAnswers(run.answers, addresses, std::move(done)));
    }

private:
    SnmpQuestion question_;
    std::function<bool(const fleet::CardTask&)> asked_;
};

class ProbeStage : public SnmpAsking {
public:
    ProbeStage(std::function<std::vector<cli::Probe>(const fleet::CardTask&)> probes, int timeoutMs)
        : probes_(std::move(probes)), timeoutMs_(timeoutMs) {}

    void Start(RunState& run, std::function<void()> done) override {
        std::vector<std::pair<std::string, cli::Probe>> probes;
        std::vector<std::pair<std::string, std::size_t>> counts;  // each card's, in order
        for (const fleet::CardTask& task : run.kept) {
            const std::string address = FormatDottedAddress(task.address());
            const std::vector<cli::Probe> own = probes_(task);
            counts.emplace_back(address, own.size());
            for (const cli::Probe& probe : own) {
                probes.emplace_back(address, probe);
            }
        }
        if (run.signal != 0 || probes.empty()) {
            done();
            return;
        }
        SnmpQuestion timing;
        timing.timeoutMs = timeoutMs_;
        snmp_ = std::make_unique<SnmpStage>();
        snmp_->Start(
            std::move(probes), timing,
            [&run, counts, done = std::move(done)](const std::vector<snmp::Answer>& answers) {
                auto next = answers.begin();
                for (const auto& [address, count] : counts) {
                    const std::size_t take = std::min<std::size_t>(count, answers.end() - next);
                    run.probeAnswers[address].assign(next,
                                                     next + static_cast<std::ptrdiff_t>(take));
                    next += static_cast<std::ptrdiff_t>(take);
                }
                done();
            });
    }

private:
    std::function<std::vector<cli::Probe>(const fleet::CardTask&)> probes_;
    int timeoutMs_;
};

class ReportStage : public Stage {
public:
    explicit ReportStage(ReportPlan plan) : plan_(std::move(plan)) {}

    bool RunsWhenCutShort() const override { return true; }

    void Shape(RunShape& shape) const override {
        shape.asked = plan_.asked;
        shape.answered = plan_.answered;
    }

    void Start(RunState& run, std::function<void()> done) override {
        std::vector<fleet::CardTask>& kept = run.kept;
        // In the order the cards were named, not the order they answered.
        const auto position = [&run](const fleet::CardTask& task) {
            return std::find(run.options.cards.begin(), run.options.cards.end(), task.address()) -
                   run.options.cards.begin();
        };
        std::stable_sort(kept.begin(), kept.end(), [&position](const auto& a, const auto& b) {
            return position(a) < position(b);
        });
        if (plan_.settle) {
            plan_.settle(kept);
        }
        for (const fleet::CardTask& task : kept) {
            if (plan_.probed) {
                const auto probed = run.probeAnswers.find(FormatDottedAddress(task.address()));
                plan_.probed(task, probed != run.probeAnswers.end() ? probed->second
                                                                    : std::vector<snmp::Answer>{});
            }
        }
        for (fleet::CardTask& task : kept) {
            if (plan_.asked && plan_.asked(task)) {
                // A card with no answer was cut short by a signal: it says so, never "done".
                const auto answer = run.answers.find(FormatDottedAddress(task.address()));
                snmp::Answer cutShort;
                cutShort.outcome = snmp::Outcome::Interrupted;
                plan_.answered(task, answer != run.answers.end() ? answer->second : cutShort);
            }
        }
        if (plan_.whole) {
            run.output().Raw(plan_.whole(kept, std::cerr));
        } else {
            for (const fleet::CardTask& task : kept) {
                run.output().Write(run.command.Describe(task));
            }
        }
        int worst = 0;
        for (const fleet::CardTask& task : kept) {
            worst = std::max(worst, exitcode::ExitCodeOf(task));
        }
        run.exitCode = plan_.exitCode ? plan_.exitCode(worst, run.options.format) : worst;
        done();
    }

private:
    ReportPlan plan_;
};

}  // namespace

RunShape ShapeOf(const StageList& stages) {
    RunShape shape;
    for (const auto& stage : stages) {
        stage->Shape(shape);
    }
    return shape;
}

std::unique_ptr<Stage> AskFirst(SnmpQuestion question) {
    return std::make_unique<AskFirstStage>(std::move(question));
}

std::unique_ptr<Stage> CardTasks(CardsPlan plan) {
    return std::make_unique<CardsStage>(std::move(plan));
}

std::unique_ptr<Stage> AskKept(SnmpQuestion question,
                               std::function<bool(const fleet::CardTask&)> asked) {
    return std::make_unique<AskStage>(std::move(question), std::move(asked));
}

std::unique_ptr<Stage> AskProbes(
    std::function<std::vector<cli::Probe>(const fleet::CardTask&)> probes, int timeoutMs) {
    return std::make_unique<ProbeStage>(std::move(probes), timeoutMs);
}

std::unique_ptr<Stage> ReportKept(ReportPlan plan) {
    return std::make_unique<ReportStage>(std::move(plan));
}

}  // namespace parvolink::cli
