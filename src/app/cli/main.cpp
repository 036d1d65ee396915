// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <QCoreApplication>
#include <new>

#include "app/cli/CliProgram.h"
#include "app/cli/CommandLine.h"
#include "app/cli/ExitCodes.h"

int main(int argc, char** argv) {
    // Memory that cannot be had (ulimit -v) is a local fault, said as one: what was printed
    // of the cards so far stands.
    try {
        QCoreApplication app(argc, argv);
        auto parsed = parvolink::cli::ParseCommandLine(QCoreApplication::arguments());
        if (const int* code = std::get_if<int>(&parsed)) {
            return *code;
        }
        auto& [options, command] = std::get<parvolink::cli::ParsedCommand>(parsed);
        parvolink::cli::CliProgram program(std::move(options), std::move(command));
        return program.Run();
    } catch (const std::bad_alloc&) {
        constexpr char kLine[] = "parvolink-cli: out of memory\n";
        if (::write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
            // Nothing more can be said.
        }
        return parvolink::cli::exitcode::kLocalFault;
    }
}
