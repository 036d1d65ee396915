// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/protocol/RequestEngine.h"

#include <utility>

#include "core/protocol/DatagramCodec.h"
#include "core/protocol/Messages.h"

namespace parvolink {

// Tick runs once per operation timer tick. The countdown can already be 0 from OnErrorReply, and
// then this decrement reaches -1 and still counts as over.
void RequestEngine::Tick() {
    --countdown_;
    const bool over = countdown_ <= 0;
    if (over) {
        host_.StopOperationTimer();
        host_.EnableButtons(true);
        if (operation_) {
            operation_->Expire();  // a reply arriving later belongs to no operation
        }
        // Report reads this flag, so once the countdown has ended, a late message is shown as
        // Unasked rather than as the result.
        resultOwed_ = false;
    }
    // Every branch settles pendingReply before it opens a dialog or a message: ticks handled
    // inside that modal loop must not act on the same reply again.
    switch (pendingReply_) {
        case PendingReply::Idle:
            break;
        // The Ready states act on the first tick after the reply, whatever the countdown. The
        // Awaiting states only act once the countdown is over.
        case PendingReply::ConfigureReady:
            pendingReply_ = PendingReply::Idle;
            OnConfigureReady();
            break;
        case PendingReply::AwaitingSetConfigure:
            if (over) {
                host_.EnableButtons(true);
                pendingReply_ = PendingReply::Idle;
                host_.ShowMessage(*RulesOf(Step::SetConfigure).silence, MessageOrigin::Result);
            }
            break;
        case PendingReply::AwaitingUpgrade:
            if (over) {
                pendingReply_ = PendingReply::Idle;
                host_.ShowMessage(*RulesOf(Step::Upgrade).silence, MessageOrigin::Result);
            }
            break;
        case PendingReply::Snmpv3Ready:
            pendingReply_ = PendingReply::Idle;
            OnSnmpv3Ready();
            break;
        case PendingReply::AwaitingSetSnmpv3:
            if (over) {
                pendingReply_ = PendingReply::Idle;
                host_.ShowMessage(*RulesOf(Step::SetSnmpv3).silence, MessageOrigin::Result);
            }
            break;
    }
}

// The host's configuration dialog runs on a copy of the card. Cancelled leaves everything as it
// is, and the countdown keeps running.
void RequestEngine::OnConfigureReady() {
    if (!operation_) {
        return;
    }
    // A copy: the dialog's SNMPv3 button carries the same operation on while it is open.
    const DeviceEntry card = operation_->card();
    const SequenceOutcome outcome = host_.RunConfigurationSequence(card);
    switch (outcome.kind) {
        case SequenceOutcome::Kind::Cancelled:
            break;
        case SequenceOutcome::Kind::Reset:
            // For a reset, no reply is awaited and no countdown is set: the buttons come back and
            // the user is told to wait.
            operation_->Become(Operation::ResetConfiguration);
            SendStep(Step::Reset, "");
            host_.EnableButtons(true);
            host_.ShowMessage(exchange::kResetting, MessageOrigin::Result);
            break;
        case SequenceOutcome::Kind::Accepted:
            // The operation switches to writing before SendStep, because Begin builds its request
            // from that operation.
            operation_->Become(Operation::WriteConfiguration);
            SendStep(Step::SetConfigure, outcome.payload);
            ExpectResult();
            pendingReply_ = PendingReply::AwaitingSetConfigure;
            host_.StartOperationTimer();
            host_.EnableButtons(false);
            countdown_ = RulesOf(Step::SetConfigure).ticks;
            break;
    }
}

// This mirrors OnConfigureReady, but its reset shows no message and leaves the buttons alone, and
// its accepted path sets the wait before sending.
void RequestEngine::OnSnmpv3Ready() {
    if (!operation_) {
        return;
    }
    const DeviceEntry card = operation_->card();
    const SequenceOutcome outcome = host_.RunSnmpv3Sequence(card);
    switch (outcome.kind) {
        case SequenceOutcome::Kind::Cancelled:
            break;
        case SequenceOutcome::Kind::Reset:
            operation_->Become(Operation::ResetUsers);
            SendStep(Step::ResetSnmpv3, "");
            break;
        case SequenceOutcome::Kind::Accepted:
            operation_->Become(Operation::WriteUser);
            pendingReply_ = PendingReply::AwaitingSetSnmpv3;
            host_.StartOperationTimer();
            countdown_ = RulesOf(Step::SetSnmpv3).ticks;
            SendStep(Step::SetSnmpv3, outcome.payload);
            ExpectResult();
            break;
    }
}

// A stored account is filled only if the engine has an account store, the row's address parses
// strictly, and the user has not given a password. The lookup uses both the address and the MAC.
void RequestEngine::FillAccount(std::size_t index) {
    const DeviceEntry& row = list_.row(index);
    const auto address = ParseStrictAddress(row.ipAddress);
    if (!accounts_ || !address || row.passwordMask != devices::kPasswordUnknown) {
        return;  // an account the user gave is the user's
    }
    if (const auto line = accounts_->For(*address, row.macAddress)) {
        list_.SetAccount(index, line->account, line->password);
    }
}

void RequestEngine::OnDatagram(std::string_view datagram, const Ipv4Address& from) {
    const std::optional<Reply> reply = ParseReply(datagram);
    if (!reply) {
        return;
    }
    switch (reply->command) {
        case ReplyCommand::Discover:
            if (const auto discovered = ParseDiscoverReply(reply->payload)) {
                if (const auto index = ApplyDiscoverReply(list_, *discovered)) {
                    // The account is filled before the host is told of the change, so the host
                    // sees the list with the account already in place.
                    FillAccount(*index);
                    host_.DeviceListChanged();
                }
            }
            break;
        case ReplyCommand::Configure:
            OnRead(*reply, from, &EngineHost::StoreConfiguration, PendingReply::ConfigureReady);
            break;
        case ReplyCommand::Snmpv3:
            OnRead(*reply, from, &EngineHost::StoreUserTable, PendingReply::Snmpv3Ready);
            break;
        case ReplyCommand::SetConfigure:
            OnWriteReply(Step::SetConfigure, *reply);
            break;
        case ReplyCommand::SetSnmpv3:
            OnWriteReply(Step::SetSnmpv3, *reply);
            break;
        case ReplyCommand::Upgrade:
            // An answered upgrade clears the Awaiting state, so the countdown's end shows no
            // silence message. No success message is shown here.
            if (Interpret(Step::Upgrade, *reply).kind == ReplyMeaning::Kind::Answered) {
                pendingReply_ = PendingReply::Idle;
                resultOwed_ = false;
            }
            break;
        case ReplyCommand::Error:
            OnErrorReply(InterpretError(reply->payload));
            break;
    }
}

// store is the host method that keeps the payload. The operation decides from the reply and its
// sender whether the reply is its own, and calls keep only then. The dialog opens later, from
// Tick.
void RequestEngine::OnRead(const Reply& reply, const Ipv4Address& from,
                           bool (EngineHost::*store)(std::string_view), PendingReply ready) {
    const auto keep = [this, store](std::string_view payload) { return (host_.*store)(payload); };
    if (operation_ && operation_->OnReply(reply, from, keep).kind == ReplyMeaning::Kind::Answered) {
        resultOwed_ = false;
        pendingReply_ = ready;
    }
}

void RequestEngine::OnWriteReply(Step step, const Reply& reply) {
    // A refusal gives the buttons back and the countdown still runs to "No response".
    const ReplyMeaning meaning = Interpret(step, reply);
    using Kind = ReplyMeaning::Kind;
    // A refusal (NotOk) gives the buttons back but keeps the Awaiting state, so the countdown
    // still ends in the silence message.
    if (meaning.kind == Kind::Answered || meaning.kind == Kind::NotOk) {
        host_.EnableButtons(true);
    }
    if (meaning.kind != Kind::Answered) {
        return;
    }
    pendingReply_ = PendingReply::Idle;
    Report(*meaning.message);
    if (step == Step::SetSnmpv3 && operation_) {
        // The host is told of the accepted user only after a SetSNMPv3 reply that counts as
        // answered.
        host_.SnmpUserAccepted(operation_->card());
    }
}

// An Other meaning carries no message and is ignored.
void RequestEngine::OnErrorReply(const ReplyMeaning& meaning) {
    if (!meaning.message) {
        return;
    }
    Report(*meaning.message);
    // With the countdown at 0, the next Tick takes it to -1 and ends the operation. Because
    // pendingReply is Idle, no "No response" message follows.
    if (meaning.kind == ReplyMeaning::Kind::AccountMismatch && countdown_ > 0) {
        // Only once the message is closed: the next tick then ends the operation quietly.
        countdown_ = 0;
        pendingReply_ = PendingReply::Idle;
    }
}

// emplace replaces any earlier operation, so replies meant for that one no longer match.
void RequestEngine::OnConfiguration() {
    const DeviceEntry* selected = list_.selectedRow();
    if (selected == nullptr) {
        return;  // rows but none selected: there is no card to ask
    }
    operation_.emplace(Operation::ReadConfiguration, *selected, kWindowPolicy, hostAddress_);
    SendStep(Step::Configure, "");
    StartCountdown(RulesOf(Step::Configure).ticks);
    ExpectResult();
}

// When an operation is already running, it is reused, as the configuration dialog's SNMPv3 button
// does. With no operation and no selected row, SendStep sends nothing.
void RequestEngine::StartSnmpv3Query() {
    if (operation_) {
        operation_->Become(Operation::ReadUsers);
    } else if (const DeviceEntry* selected = list_.selectedRow()) {
        operation_.emplace(Operation::ReadUsers, *selected, kWindowPolicy, hostAddress_);
    }
    SendStep(Step::Snmpv3, "");
    ExpectResult();
    // The countdown is set only when the host reports that the timer was started.
    if (host_.StartOperationTimer()) {
        countdown_ = RulesOf(Step::Snmpv3).ticks;
    }
}

// The Awaiting state is set even when no row is selected, and no countdown is set here.
void RequestEngine::SendUpgradeRequest() {
    if (const DeviceEntry* row = list_.selectedRow()) {
        operation_.emplace(Operation::Upgrade, *row, kWindowPolicy, hostAddress_);
        SendStep(Step::Upgrade, "");
    }
    pendingReply_ = PendingReply::AwaitingUpgrade;
    ExpectResult();
}

// Expiring first means a reply to the earlier operation that arrives during the new countdown is
// not taken.
void RequestEngine::BeginOperation(int ticks) {
    if (operation_) {
        operation_->Expire();
    }
    StartCountdown(ticks);
}

void RequestEngine::StartCountdown(int ticks) {
    host_.StartOperationTimer();
    countdown_ = ticks;
    host_.EnableButtons(false);
}

void RequestEngine::Report(const Message& message) {
    // std::exchange reads and clears the flag together, so only the first message after a request
    // is shown as its result.
    host_.ShowMessage(message, std::exchange(resultOwed_, false) ? MessageOrigin::Result
                                                                 : MessageOrigin::Unasked);
}

void RequestEngine::SendStep(Step step, std::string_view payload) {
    if (operation_) {
        SendAll(operation_->Begin(step, payload));
    }
}

// A request whose address is not a dotted quad yields no entries, so nothing is sent for it.
void RequestEngine::SendAll(const std::vector<Outgoing>& requests) {
    for (const Outgoing& request : requests) {
        host_.SendDatagram(request.wire, request.host);
    }
}

}  // namespace parvolink
