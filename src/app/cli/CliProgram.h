// SPDX-License-Identifier: GPL-3.0-or-later
// parvolink-cli's run, what every command shares: the command's files and the cards' password
// checked before anything is sent, then the command's stages one after the other (a discover
// first when the cards are to be found), progress on a terminal, the output and the exit code.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <sstream>

#include "app/cli/CommandLine.h"
#include "app/cli/Output.h"
#include "app/cli/ProgressLine.h"
#include "app/cli/RunState.h"
#include "app/cli/Stages.h"

namespace parvolink {
class FirmwareServer;
}

namespace parvolink::cli {

class SignalWatcher;

class CliProgram : public QObject {
    Q_OBJECT
public:
    CliProgram(CliOptions options, std::unique_ptr<Command> command);
    ~CliProgram() override;

    // Runs the command in the application's event loop; returns the exit code.
    int Run();

private:
    // Checks and secrets before the network: false (with the exit code set) on a fault.
    bool Prepare();
    // A local fault before any card was asked: every card named, with that fault, so that a
    // reader of the output still gets a record per card (and JSON a whole array).
    void ReportUnstarted();
    // Reads and checks the accounts file; false (with the exit code set) on a fault.
    bool ReadAccounts();
    // Reads the cards' password; false (with the exit code set) on a fault.
    bool ReadCardPassword();
    // Prints the fault's line and keeps its code; false.
    bool Failed(const Fault& fault);
    // Starts the stage at index, or ends the run after the last.
    void StartStage(std::size_t index);
    // The output, to standard output or kept for --output; made when first written to.
    Output& TheOutput();
    // Writes what was kept to --output's file, whole; false (said on standard error) when it
    // cannot.
    bool SaveOutput();
    // Prints what remains (the JSON array closed) and leaves the event loop with code, or
    // with the code of the signal that stopped the run.
    void End(int code);
    // SIGINT, SIGTERM or SIGHUP: the first stops starting cards and lets writes finish; the
    // second, or one while nothing must finish, ends at once.
    void OnSignal(int signal);
    // Ends at once, saying which cards may be left mid-write, with a record for every card.
    void EndAtOnce(int signal);

    std::unique_ptr<Command> command_;
    CliOptions options_;
    RunState run_;
    std::unique_ptr<Output> output_;
    std::ostringstream saved_;  // the output, with --output
    std::unique_ptr<FirmwareServer> firmware_;
    std::unique_ptr<SignalWatcher> signals_;
    StageList stages_;         // a discover first, when the cards are to be found
    std::size_t current_ = 0;  // the stage under way
    bool ended_ = false;
    QTimer progressTimer_;
    bool showProgress_ = false;
    ProgressLine progress_;
    std::string fault_;  // the line Prepare's fault printed
};

}  // namespace parvolink::cli
