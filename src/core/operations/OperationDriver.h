// SPDX-License-Identifier: GPL-3.0-or-later
// Runs an operation on one card, the same under the window and under the command line: events
// in (a reply, a one-second tick, the host's answer to its question, the end of a firmware
// fetch), actions out (requests to send, a question for the host, the countdown run out, the
// end with its result and message). No I/O and no clock of its own. Where the window and the
// command line differ is their named policy.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/DottedAddress.h"
#include "base/Message.h"
#include "core/devices/Accounts.h"
#include "core/operations/Definition.h"
#include "core/protocol/Exchange.h"
#include "core/protocol/Messages.h"

namespace parvolink::operations {

struct OperationPolicy {
    // The card is known by an address only and first says who it is, with a Discover to that
    // address (the command line); the window's rows are cards a Discover already described.
    bool identifiesFirst;
    // A reply other than "OK", or "Error", ends the step as refused (the command line). The
    // window gives its buttons back and keeps counting down to "No response", as its users
    // know it.
    bool endsOnRefusal;
    // The host keeps what a read holds and says what to write (the window's dialogs); else the
    // run takes the read and the job says what to write.
    bool hostEdits;
    // An upgrade follows the card's fetch and its return (the command line); the window's
    // upgrade dialog follows the fetch itself.
    bool followsFetch;
    // A read's silence ends quietly (the window); a write's always says "No response".
    bool quietReadSilence;
};
inline constexpr OperationPolicy kWindowPolicy{.identifiesFirst = false,
                                               .endsOnRefusal = false,
                                               .hostEdits = true,
                                               .followsFetch = false,
                                               .quietReadSilence = true};
inline constexpr OperationPolicy kCommandLinePolicy{.identifiesFirst = true,
                                                    .endsOnRefusal = true,
                                                    .hostEdits = false,
                                                    .followsFetch = true,
                                                    .quietReadSilence = false};

struct Action {
    enum class Kind {
        Send,      // request: to send now
        Began,     // step: its request sent and its countdown started
        Edit,      // step: read; the host says what to write (Continue), or nothing
        MayWrite,  // every check passed: the host says when to write (Proceed), or not
        Refused,   // message: a refusal the run does not end on (the window)
        Over,      // the countdown ran out
        End,       // result, message: the run is over
    };
    Kind kind;
    Outgoing request{};
    Step step = Step::Identify;
    Result result = Result::Done;
    std::optional<Message> message = std::nullopt;
};
using Actions = std::vector<Action>;

class OperationDriver {
public:
    // run.card: as the window's row has it, or only its address for a policy that identifies
    // it. hostAddress: this PC's, for the direct-or-broadcast rule.
    OperationDriver(Operation operation, CardRun run, const OperationPolicy& policy,
                    const Ipv4Address& hostAddress);

    // Once the card has identified itself, its account and password are those of the first
    // line of accounts that names it (by address or MAC address); a card no line names keeps
    // the ones given, or with withoutLine false is refused unasked.
    void UseAccounts(std::shared_ptr<const Accounts> accounts, bool withoutLine);
    // A fleet is written all or nothing: the run stops before its first write, every check
    // passed, and asks MayWrite.
    void HoldBeforeWriting(bool hold) { holdBeforeWriting_ = hold; }
    // Nothing is written: the run ends where it would write, with what it would change.
    void CheckOnly(bool check) { checkOnly_ = check; }
    bool checkOnly() const { return checkOnly_; }
    void UserAlreadyAnswers(bool answers) { run_.userAnswers = answers; }

    [[nodiscard]] Actions Start();
    // A reply while its step is awaited. Identify's only from the card's own address; a read's
    // only from the card (its address, or a record naming its address; from any sender for a
    // card off this PC's network, reached by the broadcast alone); a write's from any sender. keep
    // may refuse what a read step takes (the window's dialog is open): the reply is then dropped.
    [[nodiscard]] Actions OnReply(const Reply& reply, const Ipv4Address& from,
                                  const std::function<bool(Step, std::string_view)>& keep = {});
    // One second.
    [[nodiscard]] Actions Tick();
    // The host's answer to Edit: go on as operation (what its dialog chose), writing payload.
    [[nodiscard]] Actions Continue(Operation operation, std::string payload = "");
    // Goes on as operation from its first read (the window's SNMPv3 button in the
    // configuration dialog).
    [[nodiscard]] Actions Turn(Operation operation);
    // The host's answer to MayWrite: write now.
    [[nodiscard]] Actions Proceed();
    // Ends the run now, as result says.
    void Stop(Result result, std::string message);
    // Nothing is awaited any more, and the countdown is at its end (the window's "Error" '2').
    void Quiet();
    // Nothing is awaited any more; the countdown runs ticks seconds (the window's Discover).
    void Wait(int ticks);

    // The fetch after an "OK" to Upgrade: the host follows the transfer, says when it has
    // begun, and ends it. A card that has not asked for the file kFirstRequestTicks seconds
    // after its "OK" ends with no response.
    static constexpr int kFirstRequestTicks = 15;
    static constexpr int kConfirmEveryTicks = 2;
    // Asks in a row left unanswered that make a confirming card silent: one lost datagram on a
    // busy network does not.
    static constexpr int kSilentAsks = 2;
    static constexpr int kSteadyOldSeconds = 60;
    void FetchStarted() { fetchStarted_ = true; }
    [[nodiscard]] Actions FetchEnded(Result result, std::string message);

    Operation operation() const { return definition_->operation; }
    const CardRun& run() const { return run_; }
    const CardIdentity& card() const { return run_.card; }
    bool ended() const { return state_ == State::Ended; }
    bool held() const { return state_ == State::Held; }
    bool fetching() const { return state_ == State::Fetching; }
    // The step sent last awaits its reply.
    bool awaiting() const { return state_ == State::Awaiting; }
    bool Awaits(Step step) const { return awaiting() && step_ == step; }
    std::optional<Step> step() const { return step_; }
    int countdown() const { return countdown_; }
    // From the first write sent until the run ends: a card may be changing now.
    bool writing() const;
    bool sentWrite() const { return sentWrite_; }
    // From the Upgrade request on until the fetch ends: a fast card's transfer may end before
    // its "OK" is read, and that end must not be lost.
    bool expectsFetch() const { return fetching() || Awaits(Step::Upgrade); }
    Result result() const { return result_; }
    const std::string& message() const { return message_; }
    // The card was already as the job asks: nothing was sent to write it.
    bool unchanged() const { return unchanged_; }
    // Something the job asks for is not written (a setting the card lacks, a user without
    // passwords): see the changes' notWritten.
    bool partial() const;

private:
    // The message, and after it what the job asks for that the run leaves unwritten.
    std::string WithNotWritten(std::string message) const;
    enum class State {
        Idle,      // between steps, or a step that awaits nothing
        Awaiting,  // the step's reply
        Settling,  // the copies of the read before still to come
        Editing,   // the host's Edit answer
        Held,      // the host's MayWrite answer
        Fetching,
        Gathering,  // the other answers to the Discover that identified the card
        Confirming,
        Moving,
        Vacant,  // answers at the address the card is to move to
        Ended,
    };

    const StepDef& Current() const { return definition_->steps[index_]; }
    // Runs the steps from index_ on until one waits or the run ends.
    Actions Drive(Actions out = {});
    // The checks before a write; false when the run does not write now.
    bool MayWriteNow(Actions& out);
    // The step's requests; Begin also starts its countdown and awaits its reply.
    void Send(Step step, Actions& out);
    void Begin(Step step, Actions& out);
    // What a read step takes from its answer; false when it is not whole.
    bool Take(Step step, std::string_view payload);
    // Whether the host keeps what a read step's answer holds (the window's dialog may be open).
    static bool Kept(Step step, std::string_view payload,
                     const std::function<bool(Step, std::string_view)>& keep);
    // The step awaited was answered: checked, and the run goes on.
    Actions Answered(const ReplyMeaning& meaning);
    // The card as its Identify answer describes it, with the account it is asked with.
    bool Identified(std::string_view payload, Actions& out);
    // The step's check and the changes it reports; false when the check ended the run.
    bool Passes(const StepDef& step, Actions& out);
    Actions Refusal(const ReplyMeaning& meaning);
    void Silence(Actions& out);
    // Takes note of a device other than the card that answers a Discover at its address.
    void NoteOtherDevice(const Reply& reply, bool fromOwnAddress);
    // A read's answer comes from the card asked: from its address, or (a "Configure" reply)
    // naming its address in the record; from anywhere when the card is off this PC's network.
    bool FromTheCard(const Reply& reply, bool fromOwnAddress) const;
    // Whether the operation changes the card at all.
    bool Writes() const;
    // After the identifying answer of a run whose verdict rests on it, until the next tick.
    Actions Gathered();
    // Ends the run when another device answered at the card's address (the command line's,
    // but for an operation that reads beside it): true then.
    bool OtherDeviceThere(Actions& out);
    void SendDiscover(const std::string& address, Actions& out);
    void VacantTick(Actions& out);
    void ConfirmTick(Actions& out);
    // Every kConfirmEveryTicks seconds of a wait, the card asked with a Discover to its address.
    bool AskAgain(Actions& out);
    void MovingTick(Actions& out);
    void Confirmed(const std::string& version, Actions& out);
    void CameBackOld(const std::string& version, Actions& out);
    void End(Result result, std::string message, std::optional<Message> shown, Actions& out);

    const OperationDef* definition_;
    CardRun run_;
    std::string askedAt_;  // the card's address when the run began
    std::string movesTo_;  // Vacant: the address the card is to move to
    OperationPolicy policy_;
    Ipv4Address hostAddress_;
    std::shared_ptr<const Accounts> accounts_;
    bool withoutLine_ = true;
    std::size_t index_ = 0;
    State state_ = State::Idle;
    std::optional<Step> step_;
    int countdown_ = 0;
    std::string payload_;  // the host's answer to Edit
    bool holdBeforeWriting_ = false;
    bool checkOnly_ = false;
    bool sentWrite_ = false;
    bool unchanged_ = false;
    std::string lastMessage_;  // what the last answer said
    std::optional<Message> lastShown_;
    std::size_t copiesSent_ = 0;  // requests the step sent last went out as
    std::size_t copiesDue_ = 0;   // Settling: the answers still to come
    bool fetchStarted_ = false;
    // A transfer that ended before the card's "OK" was read: applied when it is.
    std::optional<std::pair<Result, std::string>> earlyFetchEnd_;
    std::string versionSeen_;      // Confirming: the version the card last came back with
    int unansweredAsks_ = 0;       // Confirming: asks in a row with no answer yet
    bool confirmAsked_ = false;    // Confirming: a Discover is out, not yet answered
    bool wentSilent_ = false;      // Confirming: the card was silent since its transfer
    std::optional<int> oldSince_;  // Confirming: the countdown when it first answered its old one
    Result result_ = Result::Done;
    std::string message_;
};

}  // namespace parvolink::operations
