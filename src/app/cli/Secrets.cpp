// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Secrets.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "app/cli/ExitCodes.h"
#include "app/cli/SmallFile.h"
#include "base/SecretsInMemory.h"
#include "shell/files/LimitedFile.h"

namespace parvolink::cli {
namespace {

std::string WithoutLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

// What the user types after the prompt, without echo; nothing at the end of input or when a
// signal came (interrupted then set). The terminal's echo comes back on every way out.
std::optional<std::string> Prompt(const std::string& prompt, bool& interrupted) {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        return std::nullopt;
    }
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Quiet first: what is typed as soon as the prompt shows is not echoed.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::cerr << prompt << std::flush;
    std::string line;
    bool whole = false;  // ended by Enter, or by the end of input after some characters
    while (true) {
        // Read by hand, not through a stream: a signal must end the wait, not restart it.
        if (!WaitForInput(STDIN_FILENO)) {
            interrupted = true;
            break;
        }
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0 || c == '\n') {
            whole = c == '\n' || !line.empty();
            break;
        }
        if (line.size() < kLongestSecretFile) {
            line += c;
        }
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << '\n';
    if (!whole) {
        return std::nullopt;
    }
    return WithoutLineEnd(line);
}

}  // namespace

std::optional<std::string> ReadSecret(const SecretSource& source, std::string& error, int& code) {
    code = exitcode::kBadInput;
    if (!source.file.empty()) {
        std::string fault;
        const auto text = ReadSmallFile(
            source.file, {.limit = kLongestSecretFile, .ownerOnly = !source.othersMayRead}, fault,
            &code);
        if (!text) {
            error = "cannot read the " + source.what + ": " + fault;
            return std::nullopt;
        }
        KeepSecretsOutOfDumps();
        return WithoutLineEnd(text->substr(0, text->find('\n')));
    }
    if (const char* value = std::getenv(source.variable.c_str())) {
        KeepSecretsOutOfDumps();
        return std::string(value);
    }
    if (isatty(STDIN_FILENO)) {
        bool interrupted = false;
        if (auto typed = Prompt(source.prompt, interrupted)) {
            KeepSecretsOutOfDumps();
            return typed;
        }
        if (interrupted) {
            error = "interrupted at the prompt for the " + source.what;
            return std::nullopt;
        }
    }
    error = "no " + source.what + ": set " + source.variable + ", name a file with " +
            source.option + ", or run it at a terminal";
    return std::nullopt;
}

}  // namespace parvolink::cli
