// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/CardRunner.h"

#include <algorithm>
#include <cerrno>
#include <iostream>

#include "base/Descriptors.h"
#include "core/protocol/Messages.h"
#include "shell/protocol/ManagementSocket.h"
#include "shell/protocol/NetworkFailures.h"
#include "shell/upgrade/FirmwareServer.h"

namespace parvolink::cli {

// One card under way. The socket and timer handlers capture a reference to the Slot, so each Slot
// lives on the heap behind a unique_ptr and keeps its address while running_ grows or shrinks.
// ended is set once by AfterEvent and marks the slot for Reap; proceeded records that the task was
// started with Proceed rather than Start, which is what the batch-failure accounting looks at.
struct CardRunner::Slot {
    std::unique_ptr<fleet::CardTask> task;
    std::unique_ptr<ManagementSocket> socket;
    QTimer tick;
    bool ended = false;
    bool proceeded = false;  // started to write after every card passed its checks
};

namespace {

// How a card's fetch ended, as the command reports it.
std::pair<fleet::Result, std::string> FetchOutcome(TftpTransferEnd::Kind kind) {
    using Kind = TftpTransferEnd::Kind;
    switch (kind) {
        case Kind::Completed:
            return {fleet::Result::Done, fleet::OneLine(tftp::kUpgradeOk.text)};
        case Kind::Abandoned:
            return {fleet::Result::NoResponse, "The card stopped fetching the firmware file."};
        case Kind::CannotOpenFile:
            return {fleet::Result::LocalFault, tftp::kCannotOpenFile.text};
        case Kind::CannotReadFile:
            return {fleet::Result::LocalFault,
                    "Can't read the firmware file: the upgrade was stopped."};
        case Kind::FileChanged:
            return {fleet::Result::LocalFault, std::string(tftp::kFileChangedText)};
        case Kind::TooManyConnections:
            return {fleet::Result::LocalFault, tftp::kTooManyConnections.text};
    }
    // A kind outside the cases above gives a local fault with an empty message.
    return {fleet::Result::LocalFault, ""};
}

}  // namespace

CardRunner::CardRunner(int parallel, FirmwareServer* firmware, QObject* parent)
    : QObject(parent), parallel_(parallel), firmware_(firmware) {
    if (firmware_ != nullptr) {
        // The server reports its actions in groups; each ended transfer in a group is handed on,
        // in order, to FetchEnded.
        firmware_->OnActions([this](const TftpActions& actions) {
            for (const TftpTransferEnd& end : actions.ended) {
                FetchEnded(end);
            }
        });
    }
}

void CardRunner::FetchEnded(const TftpTransferEnd& end) {
    for (auto& slot : running_) {
        // A transfer's end is matched to a card by its peer address, and only among slots that
        // have not ended and whose task is waiting for a fetch, so a stray end for an unknown
        // address is ignored.
        if (!slot->ended && slot->task->expectsFetch() && slot->task->address() == end.peer) {
            auto [result, message] = FetchOutcome(end.kind);
            slot->task->FinishFetch(result, std::move(message));
            AfterEvent(*slot);
        }
    }
}

CardRunner::~CardRunner() = default;

std::string CardRunner::FileLimit() {
    const std::optional<DescriptorRoom> room = Descriptors();
    return room ? "this process may open " + std::to_string(room->limit) + " files (ulimit -n)"
                : std::string("too many open files");
}

void CardRunner::SayLimit(std::size_t cards) {
    // limitSaid_ keeps the message to one line per runner, even when the limit binds both in Run
    // and again later in StartNext.
    if (!limitSaid_) {
        limitSaid_ = true;
        std::cerr << "parvolink-cli: at most " << cards << (cards == 1 ? " card is" : " cards are")
                  << " worked on at once: " << FileLimit() << "\n";
    }
}

void CardRunner::Run(std::vector<std::unique_ptr<fleet::CardTask>> tasks, Ended ended,
                     std::function<void()> allEnded) {
    for (auto& task : tasks) {
        // The index is the map's size before the insert: the first task gets 0, the second 1, and
        // so on. WriteHeldOrNone sorts the held tasks by it.
        order_.emplace(task.get(), order_.size());
        waiting_.push_back(std::move(task));
    }
    ended_ = std::move(ended);
    allEnded_ = std::move(allEnded);
    // Each card holds a socket: as many at once as the process's file limit leaves room for,
    // a few to spare (a card also opens nothing else; the spare is for what the program and
    // its libraries open meanwhile).
    constexpr std::size_t kSpare = 8;
    const auto wanted = std::min(static_cast<std::size_t>(parallel_), waiting_.size());
    // For example, with parallel 64 and 10 tasks, wanted is 10; if only 6 descriptors fit,
    // parallel_ drops to 6 and the message says 6 cards.
    const std::size_t fitting = FittingDescriptors(wanted, kSpare);
    if (fitting < wanted) {
        parallel_ = static_cast<int>(fitting);
        SayLimit(fitting);
    }
    StartNext();
    // Nothing started, for instance an empty task list: Reap is still queued so that allEnded
    // runs, after Run has returned, with the same flow as a normal end.
    if (running_.empty()) {
        QMetaObject::invokeMethod(this, &CardRunner::Reap, Qt::QueuedConnection);
        reapQueued_ = true;
    }
}

std::vector<const fleet::CardTask*> CardRunner::Running() const {
    std::vector<const fleet::CardTask*> tasks;
    for (const auto& slot : running_) {
        if (!slot->ended) {
            tasks.push_back(slot->task.get());
        }
    }
    return tasks;
}

bool CardRunner::BatchAdmits() {
    // Tasks that are not held (still doing their checks) never count against a batch. The caller
    // guarantees waiting_ is not empty, so front() is valid.
    if (batch_ == 0 || !waiting_.front()->held()) {
        return true;
    }
    if (batchStarted_ < batch_ && !batchFailure_) {
        ++batchStarted_;
        return true;
    }
    // Running() skips slots that have ended but are not yet reaped, so a batch counts as over as
    // soon as its last card ends.
    if (!Running().empty()) {
        return false;  // the batch is still under way
    }
    if (batchFailure_) {
        // Emptying waiting_ also ends StartNext's loop; each task held back is reported through
        // ended_.
        for (auto& task : std::exchange(waiting_, {})) {
            task->HoldBackAfterBatch(batchFailure_->first, batchFailure_->second);
            ended_(*task);
        }
        return false;
    }
    // The task admitted now is the first of the new batch. With a batch of 3, three writes start,
    // then this returns false until all three end, then the count restarts at 1.
    batchStarted_ = 1;
    return true;
}

void CardRunner::StartNext() {
    // waiting_.empty() is tested before BatchAdmits, which reads waiting_.front(). Slots that
    // ended but are not reaped still count toward parallel_ until Reap removes them.
    while (static_cast<int>(running_.size()) < parallel_ && !waiting_.empty() && BatchAdmits()) {
        auto slot = std::make_unique<Slot>();
        slot->task = std::move(waiting_.front());
        waiting_.pop_front();
        Slot& s = *slot;
        running_.push_back(std::move(slot));
        s.socket = std::make_unique<ManagementSocket>();
        if (s.socket->Open() != ManagementSocket::OpenResult::Ready) {
            const int error = s.socket->bindError();
            const bool outOfFiles = error == EMFILE || error == ENFILE;
            // The size includes this slot, so more than 1 means another card holds a socket that
            // it will give back when it ends. A lone card that is out of files would wait for
            // ever, so it fails instead.
            if (outOfFiles && running_.size() > 1) {
                // The process's file limit binds: the card waits for one of the others to end
                // and give its socket back, as the SNMP stage waits for a session.
                waiting_.push_front(std::move(s.task));
                // The slot just pushed is the last one; popping it also closes its failed socket.
                running_.pop_back();
                SayLimit(running_.size());
                break;
            }
            // No socket for this card, and none will be given back: it is told why.
            s.task->Fail(fleet::Result::LocalFault,
                         mainwindow::kCannotOpenUdp.text +
                             (outOfFiles ? " (" + FileLimit() + ")" : std::string()));
            // The failed slot stays in running_, marked ended, until Reap removes it; continue
            // tries the next waiting card.
            AfterEvent(s);
            continue;
        }
        s.socket->OnReceive([this, &s](std::string_view bytes, const Ipv4Address& from) {
            if (s.ended) {
                return;  // a late copy of a reply, for a task that ended or holds
            }
            Send(s, s.task->OnDatagram(bytes, from));
            AfterEvent(s);
        });
        s.tick.setTimerType(Qt::PreciseTimer);
        s.tick.setInterval(1000);
        connect(&s.tick, &QTimer::timeout, this, [this, &s] {
            // When the task is fetching and the firmware server reports progress for its address,
            // the task is told the fetch has begun before its tick runs.
            if (s.task->fetching() && firmware_ && firmware_->ProgressOf(s.task->address())) {
                s.task->FetchStarted();
            }
            Send(s, s.task->Tick());
            AfterEvent(s);
        });
        s.tick.start();
        // A task that is already held reached here from WriteHeldOrNone: it goes on to write with
        // Proceed. Any other task starts its checks with Start.
        s.proceeded = s.task->held();
        Send(s, s.proceeded ? s.task->Proceed() : s.task->Start());
        AfterEvent(s);
    }
}

void CardRunner::Send(Slot& slot, const std::vector<Outgoing>& sends) {
    for (const Outgoing& send : sends) {
        // As in the window, a send that fails is not reported: the countdown tells.
        static_cast<void>(slot.socket->Send(send.wire, send.host, wire::kManagementPort));
    }
}

void CardRunner::AfterEvent(Slot& slot) {
    // Acts only the first time a task finishes or holds; later events for the same slot return
    // here.
    if (!(slot.task->finished() || slot.task->held()) || slot.ended) {
        return;
    }
    slot.ended = true;
    slot.tick.stop();
    if (slot.task->held()) {
        // The slot is left with no task, but it is marked ended, so neither the socket handler nor
        // the timer touches the task again before Reap removes the slot.
        held_.push_back(std::move(slot.task));  // its socket goes with the slot
    } else {
        // Only the first failed write among the proceeded cards is kept; BatchAdmits then holds
        // back every card not yet started, naming it.
        if (batch_ > 0 && slot.proceeded && slot.task->result() != fleet::Result::Done &&
            !batchFailure_) {
            batchFailure_.emplace(slot.task->address(), slot.task->result());
        }
        if (slot.task->result() != fleet::Result::Done && !slot.task->writing()) {
            // Only the first failure before writing is recorded, as the card that later holds back
            // the rest.
            if (unpassed_++ == 0) {
                firstUnpassed_ = {slot.task->address(), slot.task->result()};
            }
        }
        ended_(*slot.task);
    }
    if (!reapQueued_) {
        // Not here: this may run inside the slot's own socket handler.
        reapQueued_ = true;
        QMetaObject::invokeMethod(this, &CardRunner::Reap, Qt::QueuedConnection);
    }
}

void CardRunner::Reap() {
    // The flag is cleared first, so an AfterEvent raised by StartNext below queues a fresh Reap.
    reapQueued_ = false;
    // Removing ended slots destroys their sockets and timers. This happens here, outside any of
    // their own handlers.
    std::erase_if(running_, [](const std::unique_ptr<Slot>& slot) { return slot->ended; });
    if (!stopped_) {
        StartNext();
    }
    if (running_.empty() && waiting_.empty() && !held_.empty()) {
        // WriteHeldOrNone may move the held tasks back to waiting_ and start them; the test below
        // then finds running_ no longer empty and waits for a later Reap.
        WriteHeldOrNone();
    }
    if (running_.empty() && waiting_.empty() && held_.empty() && allEnded_) {
        // exchange clears allEnded_ before calling it, so it runs only once.
        std::exchange(allEnded_, nullptr)();
    }
}

void CardRunner::WriteHeldOrNone() {
    if (unpassed_ == 0 && !stopped_) {
        // Written in the order the cards were given, whatever order their checks ended in,
        // so that batches are the same every run.
        std::sort(held_.begin(), held_.end(), [this](const auto& a, const auto& b) {
            return order_.at(a.get()) < order_.at(b.get());
        });
        for (auto& task : held_) {
            waiting_.push_back(std::move(task));
        }
        held_.clear();
        StartNext();
        return;
    }
    // Otherwise none is written: a stop abandons each held task, and a failed check holds each one
    // back, naming the first card that did not pass.
    for (auto& task : std::exchange(held_, {})) {
        if (stopped_) {
            task->Abandon(fleet::Result::LocalFault, "not written: interrupted");
        } else {
            task->HoldBack(firstUnpassed_.first, firstUnpassed_.second);
        }
        ended_(*task);
    }
}

void CardRunner::Stop() {
    stopped_ = true;
    for (auto& task : std::exchange(waiting_, {})) {
        task->Fail(fleet::Result::LocalFault, "not started: interrupted");
        ended_(*task);
    }
    for (auto& slot : running_) {
        // Cards already writing are left to finish; every other live card is failed and ended
        // through AfterEvent.
        if (!slot->ended && !slot->task->writing()) {
            slot->task->Fail(fleet::Result::LocalFault, "stopped before writing: interrupted");
            AfterEvent(*slot);
        }
    }
    // The Reap is queued so that held tasks and allEnded are handled after this call returns.
    if (!reapQueued_) {
        reapQueued_ = true;
        QMetaObject::invokeMethod(this, &CardRunner::Reap, Qt::QueuedConnection);
    }
}

void CardRunner::Abort() {
    // Stop first empties waiting_ and ends the cards not writing; the loop below then ends the
    // writing cards too, and the held tasks are abandoned at once rather than left for Reap.
    Stop();
    for (auto& slot : running_) {
        if (!slot->ended) {
            slot->task->Fail(fleet::Result::LocalFault,
                             "ended at once: it may be in the middle of a write or a flash");
            AfterEvent(*slot);
        }
    }
    for (auto& task : std::exchange(held_, {})) {
        task->Abandon(fleet::Result::LocalFault, "not written: interrupted");
        ended_(*task);
    }
}

}  // namespace parvolink::cli
