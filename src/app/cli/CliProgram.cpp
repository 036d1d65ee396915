// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/CliProgram.h"

#include <unistd.h>

#include <QCoreApplication>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "app/cli/CardRunner.h"
#include "app/cli/DiscoverSession.h"
#include "app/cli/DiscoverStage.h"
#include "app/cli/ExitCodes.h"
#include "app/cli/Networks.h"
#include "app/cli/Secrets.h"
#include "app/cli/SignalWatcher.h"
#include "app/cli/TerminalText.h"
#include "base/WholeFile.h"
#include "shell/devices/AccountsFile.h"
#include "shell/protocol/DatagramSocket.h"
#include "shell/protocol/NetworkEnvironment.h"
#include "shell/upgrade/FirmwareServer.h"

namespace parvolink::cli {

CliProgram::CliProgram(CliOptions options, std::unique_ptr<Command> command)
    : command_(std::move(command)), options_(std::move(options)), run_(options_, *command_) {
    // The run state reaches the output, the progress line and the end of the run only through
    // these callbacks into this program.
    run_.output = [this]() -> Output& { return TheOutput(); };
    run_.clearProgress = [this] { progress_.Clear(); };
    run_.end = [this](int code) { End(code); };
    signals_ = std::make_unique<SignalWatcher>([this](int signal) { OnSignal(signal); });
    // The progress line is drawn only when standard error is a terminal, redrawn every 200 ms once
    // Run starts the timer.
    showProgress_ = isatty(STDERR_FILENO) != 0;
    progressTimer_.setInterval(200);
    connect(&progressTimer_, &QTimer::timeout, this, [this] { progress_.Show(run_); });
}

CliProgram::~CliProgram() = default;

int CliProgram::Run() {
    if (!Prepare()) {
        // A signal while a secret was waited for (a pipe, the prompt) ended that wait.
        const int signal = signals_->TakePending();
        if (signal != 0) {
            run_.exitCode = exitcode::Interrupted(signal);
            fault_ = "not started: interrupted";
        }
        // Records for the cards are written only for an interrupt or a local fault; a bad-input
        // fault gives only the line Failed printed.
        if (signal != 0 || run_.exitCode == exitcode::kLocalFault) {
            ReportUnstarted();
        }
        return run_.exitCode;
    }
    SystemNetworkEnvironment network;
    run_.hostAddress = ChooseHostAddress(network.HostNameAddresses(), network.InterfaceTable());
    run_.firmware = firmware_.get();
    stages_ = command_->Stages();
    const bool discoverFirst =
        !command_->traits().takesCards || options_.allDiscovered || !options_.macs.empty();
    if (discoverFirst) {
        auto discover = std::make_unique<DiscoverStage>();
        DiscoverStage& first = *discover;
        stages_.insert(stages_.begin(), std::move(discover));
        // When the discover cannot begin, the exit code it set is returned without entering the
        // event loop.
        if (!first.Begin(run_, [this] { StartStage(1); })) {
            return run_.exitCode;
        }
    } else {
        StartStage(0);
    }
    if (showProgress_) {
        progressTimer_.start();
    }
    // exec returns the code End passes to QCoreApplication::exit.
    return QCoreApplication::exec();
}

void CliProgram::ReportUnstarted() {
    for (const Ipv4Address& card : options_.cards) {
        // A throwaway task is made for each named card and failed with Prepare's fault line, so
        // that Describe gives the same record a real run would.
        fleet::CardTask task(card, options_.account, "", run_.hostAddress, command_->Job());
        task.Fail(fleet::Result::LocalFault, fault_);
        TheOutput().Write(command_->Describe(task));
    }
    TheOutput().Finish();
    SaveOutput();
}

bool CliProgram::Prepare() {
    // A command that takes no cards skips every check and secret read below.
    if (!command_->traits().takesCards) {
        return true;
    }
    if (const auto fault = command_->CheckInput()) {
        return Failed(*fault);
    }
    if (const auto broadcast = BroadcastAmong(options_.cards, options_)) {
        return Failed(
            {exitcode::kBadInput, "\"" + FormatDottedAddress(*broadcast) +
                                      "\" is a network's broadcast address, not a card's"});
    }
    if (const auto fault = command_->Serve(firmware_)) {
        return Failed(*fault);
    }
    if (!options_.accountsFile.empty() && !ReadAccounts()) {
        return false;
    }
    // With an accounts file the password given is for the cards no line names; none need be.
    const bool passwordGiven =
        !options_.passwordFile.empty() || std::getenv("PARVOLINK_PASSWORD") != nullptr;
    // The password is read when the command needs one and either there is no accounts file or a
    // password was offered explicitly as well.
    if (command_->traits().needsCardPassword && (!run_.accounts || passwordGiven) &&
        !ReadCardPassword()) {
        return false;
    }
    // The fallback password applies to cards the accounts file does not name, or to every card
    // when there is no accounts file.
    run_.fallbackPassword = !run_.accounts || passwordGiven;
    if (const auto fault = command_->ReadSecrets(options_.account)) {
        return Failed(*fault);
    }
    // What no card would take is refused before any card is asked.
    if (const auto refusal = fleet::CheckWithoutCard(command_->Job())) {
        return Failed({exitcode::kBadInput, *refusal});
    }
    return true;
}

bool CliProgram::Failed(const Fault& fault) {
    std::cerr << "parvolink-cli: " << TerminalLine(fault.line) << "\n";
    run_.exitCode = fault.code;
    fault_ = fault.line;
    return false;
}

bool CliProgram::ReadCardPassword() {
    std::string error;
    // ReadSecret may replace this default code, for instance for a file it cannot read.
    int code = exitcode::kBadInput;
    const auto password =
        ReadSecret({"password", options_.passwordFile, "--password-file", "PARVOLINK_PASSWORD",
                    "The password for " + options_.account + ": "},
                   error, code);
    if (!password) {
        return Failed({code, error});
    }
    // A password longer than devices::kPasswordLength is refused before any card is asked.
    if (password->size() > devices::kPasswordLength) {
        return Failed({exitcode::kBadInput, "the password has more than " +
                                                std::to_string(devices::kPasswordLength) +
                                                " characters, more than a card keeps"});
    }
    run_.password = *password;
    return true;
}

bool CliProgram::ReadAccounts() {
    std::string error;
    AccountsFileFault fault = AccountsFileFault::None;
    auto accounts = ReadAccountsFile(options_.accountsFile, error, fault);
    if (!accounts) {
        // An unreadable file is a local fault; any other fault in it is bad input.
        return Failed(
            {fault == AccountsFileFault::Unreadable ? exitcode::kLocalFault : exitcode::kBadInput,
             error});
    }
    run_.accounts = std::make_shared<const Accounts>(std::move(*accounts));
    return true;
}

void CliProgram::StartStage(std::size_t index) {
    // A stage that completes after the run has ended starts nothing more.
    if (ended_) {
        return;
    }
    current_ = index;
    if (index >= stages_.size()) {
        // Past the last stage the run ends with whatever exit code the stages left.
        End(run_.exitCode);
        return;
    }
    stages_[index]->Start(run_, [this, index] { StartStage(index + 1); });
}

Output& CliProgram::TheOutput() {
    if (!output_) {
        // With --output the text is kept in memory and written whole by SaveOutput, and standard
        // output is left alone.
        std::ostream& sink = options_.outputFile.empty() ? std::cout : saved_;
        const CommandTraits& traits = command_->traits();
        output_ = std::make_unique<Output>(sink, options_.format, traits.heading,
                                           traits.tableHeading, command_->MetricLabels());
    }
    return *output_;
}

bool CliProgram::SaveOutput() {
    if (options_.outputFile.empty()) {
        return true;
    }
    // Whole or not at all: on a full disk the old file stays as it was, and the run says why.
    const auto failure = WriteWholeFile(options_.outputFile, saved_.str());
    if (!failure) {
        return true;
    }
    std::cerr << "parvolink-cli: cannot write " << ForTerminal(options_.outputFile) << ": "
              << *failure << "\n";
    return false;
}

void CliProgram::End(int code) {
    // End can be reached from a stage, a signal and EndAtOnce; only the first call acts.
    if (ended_) {
        return;
    }
    ended_ = true;
    progress_.Clear();
    progressTimer_.stop();
    TheOutput().Finish();  // ended before any card was asked: still a whole output
    // A failed save turns the code into a local fault, but only when no signal ended the run.
    if (!SaveOutput() && run_.signal == 0) {
        code = exitcode::kLocalFault;
    }
    // A signal always decides the exit code, whatever code was passed in.
    run_.exitCode = run_.signal != 0 ? exitcode::Interrupted(run_.signal) : code;
    QCoreApplication::exit(run_.exitCode);
}

void CliProgram::OnSignal(int signal) {
    progress_.Clear();
    const bool first = run_.signal == 0;
    // Only the first signal is recorded here, so that Stop is offered just once; a second signal
    // skips straight to EndAtOnce.
    run_.signal = run_.signal == 0 ? signal : run_.signal;
    // A stage returning true from Stop is winding down on its own and will end the run later.
    if (first && current_ < stages_.size() && stages_[current_]->Stop(run_)) {
        return;
    }
    EndAtOnce(signal);
}

void CliProgram::EndAtOnce(int signal) {
    // A second signal, Ctrl+\, or nothing under way that must finish: end now, saying which
    // cards may be left mid-write.
    std::string writing;
    if (run_.runner) {
        for (const fleet::CardTask* task : run_.runner->Running()) {
            if (task->writing()) {
                writing += " " + FormatDottedAddress(task->address());
            }
        }
    }
    if (!writing.empty()) {
        std::cerr << "parvolink-cli: ended at once; these cards may be in the middle of a "
                     "write or a flash:"
                  << writing << "\n";
    }
    // Without a runner, no card stage ever started, so a run that takes cards was interrupted in
    // the discover.
    if (!run_.runner && run_.discover && command_->traits().takesCards) {
        std::cerr << "parvolink-cli: interrupted during the discover: no card was asked\n";
    }
    // The latest signal replaces the first, so the exit code reflects the signal that ended the
    // run at once.
    run_.signal = signal;
    // Every card still has its record: those under way, and those kept to the end.
    if (run_.runner) {
        run_.runner->Abort();
        // After Abort, every remaining stage that runs when cut short is started with an empty
        // continuation; the loop stops as soon as one of them ends the run.
        for (std::size_t i = current_; i < stages_.size() && !ended_; ++i) {
            if (stages_[i]->RunsWhenCutShort()) {
                stages_[i]->Start(run_, [] {});
            }
        }
    }
    End(exitcode::Interrupted(signal));
}

}  // namespace parvolink::cli
