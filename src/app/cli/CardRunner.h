// SPDX-License-Identifier: GPL-3.0-or-later
// Runs card tasks, at most a given number at once, each with its own management socket (so its
// replies arrive apart from the others') and its own one-second timer: one card's silence never
// holds up another. Cards that fetch firmware are followed through the TFTP server.
#pragma once

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/fleet/CardTask.h"
#include "core/upgrade/TftpServer.h"

namespace parvolink {
class FirmwareServer;
class ManagementSocket;
}  // namespace parvolink

namespace parvolink::cli {

class CardRunner : public QObject {
    Q_OBJECT
public:
    using Ended = std::function<void(const fleet::CardTask&)>;

    // firmware may be null when no task upgrades.
    CardRunner(int parallel, FirmwareServer* firmware, QObject* parent = nullptr);
    ~CardRunner() override;

    // Runs every task; ended is called as each one ends, then allEnded once. Tasks that hold
    // before writing are written only when every task has passed its checks; otherwise they
    // end unwritten.
    void Run(std::vector<std::unique_ptr<fleet::CardTask>> tasks, Ended ended,
             std::function<void()> allEnded);
    // The cards' writes go in batches of size: a batch starts when the one before it has ended,
    // and after a batch with a card whose write failed the rest are held back, naming it.
    void WriteInBatches(int size) { batch_ = size; }
    // Starts no other card and ends those not yet writing; writes under way (a card flashing)
    // go on to their end.
    void Stop();
    // Ends every card now, those writing too (a second signal): each is told and reported.
    void Abort();
    // The tasks running now, for a progress line.
    std::vector<const fleet::CardTask*> Running() const;

private:
    struct Slot;

    void StartNext();
    // Batches: whether the next held task may start now; false after a failed batch, whose
    // followers are then held back.
    bool BatchAdmits();
    // A card's fetch ended as end says.
    void FetchEnded(const TftpTransferEnd& end);
    void Send(Slot& slot, const std::vector<Outgoing>& sends);
    void AfterEvent(Slot& slot);
    void Reap();
    // Every task has ended or holds: write them all, or none.
    void WriteHeldOrNone();
    // The process's file limit, in words; said once on standard error when it binds.
    static std::string FileLimit();
    void SayLimit(std::size_t cards);

    int parallel_;
    FirmwareServer* firmware_;
    std::deque<std::unique_ptr<fleet::CardTask>> waiting_;
    std::vector<std::unique_ptr<Slot>> running_;
    std::vector<std::unique_ptr<fleet::CardTask>> held_;     // checked, waiting to write
    int unpassed_ = 0;                                       // tasks that ended before writing
    std::pair<Ipv4Address, fleet::Result> firstUnpassed_{};  // the card that holds the rest
    bool stopped_ = false;
    Ended ended_;
    std::function<void()> allEnded_;
    bool reapQueued_ = false;
    bool limitSaid_ = false;
    std::unordered_map<const fleet::CardTask*, std::size_t> order_;  // as given to Run
    int batch_ = 0;                                                  // 0: no batches
    int batchStarted_ = 0;  // writes the current batch has started
    std::optional<std::pair<Ipv4Address, fleet::Result>> batchFailure_;
};

}  // namespace parvolink::cli
