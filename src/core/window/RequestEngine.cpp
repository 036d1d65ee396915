// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/window/RequestEngine.h"

#include <utility>

#include "core/protocol/DatagramCodec.h"
#include "core/protocol/Messages.h"

namespace parvolink {

using operations::Action;
using operations::kWindowPolicy;
using operations::OperationDriver;

RequestEngine::RequestEngine(DeviceList& list, EngineHost& host)
    : list_(list), host_(host), driver_(Operation::Identify, {}, kWindowPolicy, {}) {}

std::optional<Step> RequestEngine::awaits() const {
    return driver_.awaiting() ? driver_.step() : std::nullopt;
}

void RequestEngine::Start(Operation operation, const DeviceEntry& card) {
    operations::CardRun run;
    run.card = IdentityOf(card);
    driver_ = OperationDriver(operation, std::move(run), kWindowPolicy, hostAddress_);
    started_ = true;
    Handle(driver_.Start());
}

void RequestEngine::Tick() {
    Handle(driver_.Tick());
    // Settled before the dialog opens: ticks handled inside its modal loop must not open it
    // again.
    if (const auto read = std::exchange(dialogDue_, std::nullopt)) {
        RunDialog(*read);
    }
}

void RequestEngine::Handle(const operations::Actions& actions) {
    for (const Action& action : actions) {
        switch (action.kind) {
            case Action::Kind::Send:
                host_.SendDatagram(action.request.wire, action.request.host);
                break;
            case Action::Kind::Began:
                if (RulesOf(action.step).ticks > 0) {
                    host_.StartOperationTimer();
                    resultOwed_ = true;
                    if (action.step == Step::SetSnmpv3) {
                        userWrittenTo_ = driver_.card();  // whatever the window turns to next
                    }
                    // The SNMPv3 requests go out from the configuration dialog, over the
                    // window's buttons.
                    if (action.step != Step::Snmpv3 && action.step != Step::SetSnmpv3) {
                        host_.EnableButtons(false);
                    }
                }
                break;
            case Action::Kind::Edit:
                resultOwed_ = false;
                dialogDue_ = action.step;
                break;
            case Action::Kind::Over:
                host_.StopOperationTimer();
                host_.EnableButtons(true);
                resultOwed_ = false;
                break;
            case Action::Kind::End:
                if (action.message) {
                    host_.EnableButtons(true);
                    host_.ShowMessage(*action.message, MessageOrigin::Result);
                }
                resultOwed_ = false;
                break;
            case Action::Kind::MayWrite:  // the window never holds a write
            case Action::Kind::Refused:   // the buttons came back with the reply
                break;
        }
    }
}

void RequestEngine::RunDialog(Step read) {
    // What the dialog's SNMPv3 button starts while it is open changes the driver's operation:
    // what this dialog chooses goes on from the read it showed.
    const operations::OperationDef& shown = operations::DefinitionOf(driver_.operation());
    const CardIdentity card = driver_.card();
    const SequenceOutcome outcome = read == Step::Configure ? host_.RunConfigurationSequence(card)
                                                            : host_.RunSnmpv3Sequence(card);
    switch (outcome.kind) {
        case SequenceOutcome::Kind::Cancelled:
            break;
        case SequenceOutcome::Kind::Reset:
            if (shown.resetAs) {
                Handle(driver_.Continue(*shown.resetAs));
            }
            break;
        case SequenceOutcome::Kind::Accepted:
            if (shown.writtenAs) {
                Handle(driver_.Continue(*shown.writtenAs, outcome.payload));
            }
            break;
    }
}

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
    const auto keep = [this](Step step, std::string_view payload) {
        return step == Step::Configure ? host_.StoreConfiguration(payload)
                                       : host_.StoreUserTable(payload);
    };
    switch (reply->command) {
        case ReplyCommand::Discover:
            if (const auto discovered = ParseDiscoverReply(reply->payload)) {
                if (const auto index = ApplyDiscoverReply(list_, *discovered)) {
                    FillAccount(*index);
                    host_.DeviceListChanged();
                }
            }
            break;
        case ReplyCommand::Configure:
        case ReplyCommand::Snmpv3:
        case ReplyCommand::Upgrade:
            Handle(driver_.OnReply(*reply, from, keep));
            break;
        case ReplyCommand::SetConfigure:
            OnWriteReply(Step::SetConfigure, *reply, from);
            break;
        case ReplyCommand::SetSnmpv3:
            OnWriteReply(Step::SetSnmpv3, *reply, from);
            break;
        case ReplyCommand::Error:
            OnErrorReply(InterpretError(reply->payload));
            break;
    }
}

void RequestEngine::OnWriteReply(Step step, const Reply& reply, const Ipv4Address& from) {
    // A refusal gives the buttons back and the countdown still runs to "No response".
    const ReplyMeaning meaning = Interpret(step, reply);
    using Kind = ReplyMeaning::Kind;
    if (meaning.kind == Kind::Answered || meaning.kind == Kind::NotOk) {
        host_.EnableButtons(true);
    }
    const operations::Actions actions = driver_.OnReply(reply, from);
    if (!actions.empty() || meaning.kind != Kind::Answered) {
        Handle(actions);
    } else {
        Report(*meaning.message);  // an "OK" no write awaits any more
    }
    // The user written is checked on its own card's "OK" only, once its message is closed.
    Ipv4Address card{};
    if (meaning.kind == Kind::Answered && step == Step::SetSnmpv3 && userWrittenTo_ &&
        ParseDottedAddress(userWrittenTo_->ipAddress, card) && from == card) {
        host_.SnmpUserAccepted(*std::exchange(userWrittenTo_, std::nullopt));
    }
}

void RequestEngine::OnErrorReply(const ReplyMeaning& meaning) {
    if (!meaning.message) {
        return;
    }
    // The operation it ends shows nothing more: a stored reply's dialog does not open.
    if (meaning.kind == ReplyMeaning::Kind::AccountMismatch && driver_.countdown() > 0) {
        dialogDue_.reset();
    }
    Report(*meaning.message);
    if (meaning.kind == ReplyMeaning::Kind::AccountMismatch) {
        // Only once the message is closed: the next tick then ends the operation quietly.
        driver_.Quiet();
    }
}

void RequestEngine::OnConfiguration() {
    if (const DeviceEntry* selected = list_.selectedRow()) {
        Start(Operation::ReadConfiguration, *selected);
    }  // rows but none selected: there is no card to ask
}

void RequestEngine::StartSnmpv3Query() {
    if (started_) {
        Handle(driver_.Turn(Operation::ReadUsers));
    } else if (const DeviceEntry* selected = list_.selectedRow()) {
        Start(Operation::ReadUsers, *selected);
    }
}

void RequestEngine::SendUpgradeRequest() {
    if (const DeviceEntry* row = list_.selectedRow()) {
        Start(Operation::Upgrade, *row);
    }
}

void RequestEngine::BeginOperation(int ticks) {
    driver_.Wait(ticks);
    host_.StartOperationTimer();
    host_.EnableButtons(false);
}

void RequestEngine::Report(const Message& message) {
    host_.ShowMessage(message, std::exchange(resultOwed_, false) ? MessageOrigin::Result
                                                                 : MessageOrigin::Unasked);
}

}  // namespace parvolink
