// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/SignalWatcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "shell/files/LimitedFile.h"

namespace parvolink::cli {
namespace {

// Kept at file scope because the signal handler can reach no object; one watcher at a time owns
// them.
int pipeEnds[2] = {-1, -1};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Does nothing but a write, and restores errno so the code the signal interrupted sees its own
// errno unchanged.
extern "C" void WriteSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Nothing can be done about a full pipe here: a signal is pending to be read anyway.
    const ssize_t written = ::write(pipeEnds[1], &number, 1);
    static_cast<void>(written);
    errno = saved;
}

}  // namespace

SignalWatcher::SignalWatcher(std::function<void(int)> caught, QObject* parent)
    : QObject(parent), caught_(std::move(caught)) {
    // Non-blocking so the handler never blocks on a full pipe and the draining read below stops
    // when the pipe is empty.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;  // signals then end the program as they would without us
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        // Drains every byte pending, so two signals that arrive before the loop wakes still make
        // two calls.
        while (::read(pipeEnds[0], &number, 1) == 1) {
            caught_(number);
        }
    });
    struct sigaction action {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, interrupted system calls resume rather than fail, so waits for input learn
    // of a signal through the pipe instead.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    SetReadInterruption(pipeEnds[0]);
}

int SignalWatcher::TakePending() {
    unsigned char number = 0;
    // One byte per call; without a notifier (the pipe failed) or with nothing pending it gives 0.
    return notifier_ && ::read(pipeEnds[0], &number, 1) == 1 ? number : 0;
}

SignalWatcher::~SignalWatcher() {
    if (!notifier_) {
        return;
    }
    // Default handlers come back before the pipe is closed, so no handler writes to a closed or
    // reused descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    SetReadInterruption(-1);
    notifier_.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    // Marked closed so that a later watcher starts from a clean state.
    pipeEnds[0] = pipeEnds[1] = -1;
}

}  // namespace parvolink::cli
