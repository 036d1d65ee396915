// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT, SIGTERM, SIGHUP and SIGQUIT delivered to the event loop: the handler only writes the
// signal's number to a pipe, and a socket notifier reads it on the loop's thread. Before the
// loop runs (secrets read from a pipe or typed at a prompt) the same pipe ends every wait for
// input (SetReadInterruption), so a signal is never lost in a blocking read. Not copyable.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace parvolink::cli {

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    // caught is called from the event loop with the signal's number, once per signal.
    explicit SignalWatcher(std::function<void(int signal)> caught, QObject* parent = nullptr);
    ~SignalWatcher() override;
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // A signal caught while the event loop did not run, taken off the pipe; 0 when none came.
    int TakePending();

private:
    std::function<void(int)> caught_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace parvolink::cli
