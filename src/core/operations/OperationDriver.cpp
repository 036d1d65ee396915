// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/operations/OperationDriver.h"

#include <algorithm>
#include <utility>

#include "core/config/ConfigurationFields.h"
#include "core/protocol/DatagramCodec.h"

namespace parvolink::operations {
namespace {

// One MAC address however it is written; text that is none is compared as it stands.
bool SameMac(const std::string& a, const std::string& b) {
    // Only a's digits choose the comparison: when a holds a MAC address in any form, both sides
    // are reduced to their digits, so two spellings of one address compare equal.
    const std::string digits = MacDigits(a);
    return digits.empty() ? a == b : digits == MacDigits(b);
}

// Puts ", " between the texts and nothing before the first: {"x", "y"} gives "x, y", one text
// gives itself, and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : ", ") + text;
    }
    return joined;
}

}  // namespace

// askedAt_ reads run_ rather than run, which has been moved from by then; this works because run_
// is declared before askedAt_ in the class.
OperationDriver::OperationDriver(Operation operation, CardRun run, const OperationPolicy& policy,
                                 const Ipv4Address& hostAddress)
    : definition_(&DefinitionOf(operation)),
      run_(std::move(run)),
      askedAt_(run_.card.ipAddress),
      policy_(policy),
      hostAddress_(hostAddress) {}

// The accounts are read only in Identified, when the Identify answer is taken, so they must be
// given before that answer arrives to count for this run.
void OperationDriver::UseAccounts(std::shared_ptr<const Accounts> accounts, bool withoutLine) {
    accounts_ = std::move(accounts);
    withoutLine_ = withoutLine;
}

// Each start, whether first or after Turn, resets the position and state and runs the steps up to
// the first one that waits.
Actions OperationDriver::Start() {
    const auto& steps = definition_->steps;
    const bool identifies = !steps.empty() && steps.front().kind == StepKind::Request &&
                            steps.front().request == Step::Identify;
    // Under a policy that does not identify first, a leading Identify request is skipped: steps
    // [Identify, Configure, …] start at index 1; any other first step starts at 0.
    index_ = identifies && !policy_.identifiesFirst ? 1 : 0;
    state_ = State::Idle;
    return Drive();
}

// run_ keeps what earlier steps gathered; only the definition changes, and it runs again from its
// first step, or its second when Identify is skipped.
Actions OperationDriver::Turn(Operation operation) {
    definition_ = &DefinitionOf(operation);
    return Start();
}

// Resumes just after the new definition's first Edit step: steps [Identify, Configure, Edit,
// Write] stop the search at 2 and go on at 3. With no Edit step the index passes the end, and
// Drive ends the run at once.
Actions OperationDriver::Continue(Operation operation, std::string payload) {
    definition_ = &DefinitionOf(operation);
    payload_ = std::move(payload);
    const auto& steps = definition_->steps;
    index_ = 0;
    while (index_ < steps.size() && steps[index_].kind != StepKind::Edit) {
        ++index_;
    }
    ++index_;
    state_ = State::Idle;
    return Drive();
}

// Each step either advances index_ and loops, or sets a waiting state and returns what has piled
// up in out; a state of Ended stops the loop.
Actions OperationDriver::Drive(Actions out) {
    while (state_ != State::Ended) {
        // Past the last step the verdict is chosen in order: another device at the address,
        // nothing to write, check only, and otherwise the last answer's message with what was left
        // unwritten.
        if (index_ >= definition_->steps.size()) {
            if (OtherDeviceThere(out)) {
                break;
            }
            // Counts as unchanged only under the job's own writes, when no write went out and no
            // step reported a change.
            if (!policy_.hostEdits && definition_->setsSomething && !sentWrite_ &&
                run_.changes.empty()) {
                unchanged_ = true;  // no step had anything to write
                End(Result::Done, "already as asked: nothing written", std::nullopt, out);
            } else if (checkOnly_ && !policy_.hostEdits) {
                End(Result::Done, WithNotWritten("not written: --check"), std::nullopt, out);
            } else {
                End(Result::Done, WithNotWritten(lastMessage_), lastShown_, out);
            }
            break;
        }
        const StepDef& step = Current();
        // A step whose runs predicate refuses this run is skipped without any request or check.
        if (step.runs && !step.runs(run_)) {
            ++index_;
            continue;
        }
        switch (step.kind) {
            case StepKind::Edit:
                // Under the window the host is asked, and Continue picks up after this step; under
                // the command line the Edit step only runs its check and changes.
                if (policy_.hostEdits) {
                    state_ = State::Editing;
                    out.push_back(
                        {.kind = Action::Kind::Edit, .step = step_.value_or(Step::Identify)});
                    return out;
                }
                if (!Passes(step, out)) {
                    return out;
                }
                ++index_;
                continue;
            case StepKind::Request:
                // MayWriteNow ends or holds the run itself when it returns false, so the write is
                // not sent and the run stops here.
                if (RulesOf(step.request).writes && !MayWriteNow(out)) {
                    return out;
                }
                if (step.factoryNoted) {
                    // Each copy of the read before is answered: the factory read waits until
                    // the copies still out have come, or a second has passed, so that none of
                    // them is taken for its answer.
                    copiesDue_ = copiesSent_ > 0 ? copiesSent_ - 1 : 0;
                    // Example: the read before went out as 2 copies, so 1 answer is still due;
                    // Settling lasts one tick at most, and OnReply begins the factory read sooner
                    // if that answer comes first.
                    if (copiesDue_ > 0) {
                        state_ = State::Settling;
                        countdown_ = 1;
                        return out;
                    }
                }
                // Begin sets Awaiting when the step's rules await a reply; anything else leaves
                // the state Idle and the step counts as done.
                Begin(step.request, out);
                if (state_ == State::Awaiting) {
                    return out;
                }
                // Nothing answers it: it is done once sent.
                lastMessage_ = step.sent ? step.sent->text : "";
                if (step.sent) {
                    End(Result::Done, lastMessage_, *step.sent, out);
                    return out;
                }
                ++index_;
                continue;
            case StepKind::Fetch:
                // Under the window the run ends done at the fetch step, with the Upgrade's
                // message; its dialog follows the transfer.
                if (!policy_.followsFetch) {
                    End(Result::Done, lastMessage_, std::nullopt, out);
                    return out;
                }
                state_ = State::Fetching;
                countdown_ = kFirstRequestTicks;
                // A fetch end that came while Upgrade's "OK" was still awaited is applied now;
                // exchange empties the slot, so it is applied once.
                if (auto early = std::exchange(earlyFetchEnd_, std::nullopt)) {
                    Actions more = FetchEnded(early->first, std::move(early->second));
                    out.insert(out.end(), more.begin(), more.end());
                }
                return out;
            case StepKind::Moved:
                // The card takes its new address: it is asked there, as it was identified.
                state_ = State::Moving;
                // From here askedAt_ is the new address, so OnReply's own-address test and the
                // Identify requests sent by AskAgain use it; the old address no longer counts.
                askedAt_ = FormatDottedAddress(run_.configuration.ipAddr);
                countdown_ = run_.job.confirmSeconds;
                return out;
            case StepKind::Vacant:
                // The window's dialog moves a card as its user typed it.
                if (policy_.hostEdits) {
                    ++index_;
                    continue;
                }
                // The Discover goes to the address the card is to take. An answer there from
                // another MAC ends the run in OnReply, and silence for kDiscoverTicks lets
                // VacantTick go on.
                state_ = State::Vacant;
                movesTo_ = FormatDottedAddress(run_.configuration.ipAddr);
                countdown_ = exchange::kDiscoverTicks;
                SendDiscover(movesTo_, out);
                return out;
            case StepKind::Confirm:
                // The card flashes and restarts: it is asked until it answers with the file's
                // version.
                state_ = State::Confirming;
                // Every Confirm wait starts with a full countdown, no version seen, no unanswered
                // asks and no first old answer.
                countdown_ = run_.job.confirmSeconds;
                versionSeen_.clear();
                unansweredAsks_ = 0;
                wentSilent_ = false;
                oldSince_.reset();
                return out;
        }
    }
    return out;
}

// The order matters: with both check-only and hold set, the run is held first, and after Proceed
// clears the hold the next call ends it as "not written: --check".
bool OperationDriver::MayWriteNow(Actions& out) {
    if (OtherDeviceThere(out)) {
        return false;
    }
    if (!policy_.hostEdits && definition_->setsSomething && run_.changes.empty()) {
        unchanged_ = true;
        End(Result::Done, "already as asked: nothing written", std::nullopt, out);
        return false;
    }
    if (checkOnly_ && !holdBeforeWriting_) {
        End(Result::Done, WithNotWritten("not written: --check"), std::nullopt, out);
        return false;
    }
    if (holdBeforeWriting_) {
        state_ = State::Held;
        // index_ stays on the write step, so Proceed runs Drive from the same request, which
        // passes this check now that the hold is off.
        out.push_back({.kind = Action::Kind::MayWrite, .step = Current().request});
        return false;
    }
    return true;
}

bool OperationDriver::partial() const {
    return std::any_of(run_.changes.begin(), run_.changes.end(),
                       [](const Change& change) { return !change.notWritten.empty(); });
}

// Example: message "OK" and one change with field "name" and notWritten "too long" give "OK; left
// unwritten: name (too long)". An empty message drops the "; ", and with no such change the
// message is returned as it is.
std::string OperationDriver::WithNotWritten(std::string message) const {
    std::string missing;
    for (const Change& change : run_.changes) {
        if (!change.notWritten.empty()) {
            missing +=
                (missing.empty() ? "" : ", ") + change.field + " (" + change.notWritten + ")";
        }
    }
    if (missing.empty()) {
        return message;
    }
    return (message.empty() ? "" : message + "; ") + "left unwritten: " + missing;
}

// Only a held run goes on, and it retries the same write step; in any other state nothing happens
// and no actions are returned.
Actions OperationDriver::Proceed() {
    if (!held()) {
        return {};
    }
    holdBeforeWriting_ = false;
    state_ = State::Idle;
    return Drive();
}

// Sends Identify requests to another address without touching step_, copiesSent_ or sentWrite_;
// its Send actions carry the default step.
void OperationDriver::SendDiscover(const std::string& address, Actions& out) {
    CardIdentity asked = run_.card;
    asked.ipAddress = address;
    for (Outgoing& request : Requests(Step::Identify, asked, "", hostAddress_)) {
        out.push_back({.kind = Action::Kind::Send, .request = std::move(request)});
    }
}

// Send records how many copies went out, which Settling counts, and which step was sent last;
// sentWrite_ stays true once any write has gone out.
void OperationDriver::Send(Step step, Actions& out) {
    CardIdentity asked = run_.card;
    if (step == Step::Identify) {
        // Every other step keeps run_.card's address, which becomes the new one once the card has
        // moved.
        asked.ipAddress = askedAt_;  // a card is identified at the address it was asked at
    }
    const StepDef& current = Current();
    // A factory-noted step tries the factory account instead of the card's own.
    if (current.factoryNoted) {
        asked.account = kFactoryAccount;
        asked.password = kFactoryPassword;
    }
    const StepRules& rules = RulesOf(step);
    std::string payload;
    if (rules.writes) {
        // Only writes carry a payload: the host's Edit answer under the window, otherwise the
        // step's payload function, or an empty payload when the step has none.
        payload = policy_.hostEdits ? payload_ : current.payload ? current.payload(run_) : "";
    }
    const std::vector<Outgoing> requests = Requests(step, asked, payload, hostAddress_);
    copiesSent_ = requests.size();
    sentWrite_ = sentWrite_ || rules.writes;
    step_ = step;
    for (const Outgoing& request : requests) {
        out.push_back({.kind = Action::Kind::Send, .request = request, .step = step});
    }
}

void OperationDriver::Begin(Step step, Actions& out) {
    Send(step, out);
    const StepRules& rules = RulesOf(step);
    state_ = rules.awaited ? State::Awaiting : State::Idle;
    // A step with no ticks of its own leaves the countdown as it was.
    if (rules.ticks > 0) {
        countdown_ = rules.ticks;
    }
    out.push_back({.kind = Action::Kind::Began, .step = step});
}

// NoteOtherDevice sees every reply first; then the state alone decides what the reply may do, and
// most states drop it.
Actions OperationDriver::OnReply(const Reply& reply, const Ipv4Address& from,
                                 const std::function<bool(Step, std::string_view)>& keep) {
    Ipv4Address own{};
    // An askedAt_ that does not parse makes no reply count as coming from the card's own address.
    const bool fromOwnAddress = ParseDottedAddress(askedAt_, own) && from == own;
    NoteOtherDevice(reply, fromOwnAddress);
    if (state_ == State::Vacant) {
        Ipv4Address target{};
        const auto there = ParseDiscoverReply(reply.payload);
        Actions out;
        // Only a Discover answer from the target address naming another MAC ends the run; the
        // card's own answer there, and anything else, wait for the countdown.
        if (reply.command == ReplyCommand::Discover && there &&
            ParseDottedAddress(movesTo_, target) && from == target &&
            !SameMac(there->macAddress, run_.card.macAddress)) {
            End(Result::BadInput,
                "not written: " + movesTo_ + " already answers for another card (" +
                    there->macAddress + ")",
                std::nullopt, out);
        }
        return out;
    }
    if (state_ == State::Settling) {
        // Another copy's answer to the read just taken: it belongs to that read.
        const bool answer =
            reply.command == ReplyCommand::Error || reply.command == RulesOf(*step_).awaited;
        Actions out;
        if (answer && --copiesDue_ == 0) {
            Begin(Current().request, out);
        }
        return out;
    }
    if (state_ == State::Moving) {
        const auto card = ParseDiscoverReply(reply.payload);
        // Only the card itself, answering a Discover from its new address, confirms the move: run_
        // takes the address and the run goes on with the next step.
        if (!fromOwnAddress || reply.command != ReplyCommand::Discover || !card ||
            !SameMac(card->macAddress, run_.card.macAddress)) {
            return {};
        }
        run_.card.ipAddress = askedAt_;
        state_ = State::Idle;
        ++index_;
        return Drive();
    }
    if (state_ == State::Confirming) {
        // A card's version is asked with a Discover to its address, as its identity was.
        if (!confirmAsked_ || !fromOwnAddress || reply.command != ReplyCommand::Discover) {
            return {};
        }
        // Only the card's own answer: another device at its address says nothing of it.
        const auto card = ParseDiscoverReply(reply.payload);
        Actions out;
        if (card && SameMac(card->macAddress, run_.card.macAddress)) {
            confirmAsked_ = false;
            Confirmed(card->version, out);
        }
        return out;
    }
    // In the other states, which are Idle, Editing, Held, Fetching, Gathering and Ended, nothing
    // is awaited and the reply is dropped.
    if (state_ != State::Awaiting) {
        return {};
    }
    if (*step_ == Step::Identify && !fromOwnAddress) {
        return {};  // a card's identity is taken only from its own address
    }
    if (!FromTheCard(reply, fromOwnAddress)) {
        return {};  // another card's record is never taken for this one's
    }
    const ReplyMeaning meaning = Interpret(*step_, reply);
    using Kind = ReplyMeaning::Kind;
    const StepDef& step = Current();
    switch (meaning.kind) {
        case Kind::Other:
            return {};
        case Kind::Answered:
            // Under the window the host's keep decides whether a read is taken; otherwise Take
            // parses it into run_. Either refusal leaves the step awaited with its countdown
            // running.
            if (policy_.hostEdits ? !Kept(*step_, meaning.payload, keep)
                                  : !Take(*step_, meaning.payload)) {
                return {};  // not whole: its answer is awaited still
            }
            // A factory-noted step passes its outcome to its callback (true for accepted) and goes
            // on without Answered's checks.
            if (step.factoryNoted) {
                step.factoryNoted(run_, true);
                state_ = State::Idle;
                ++index_;
                return Drive();
            }
            return Answered(meaning);
        case Kind::PacketMismatch:
        case Kind::AccountMismatch:
            // Mismatches never refuse Identify: the step keeps waiting for a fitting answer.
            if (*step_ == Step::Identify) {
                return {};
            }
            [[fallthrough]];
        case Kind::NotOk:
            if (step.factoryNoted) {
                // The callback gets false only for an account mismatch and no value for any other
                // refusal.
                step.factoryNoted(run_, meaning.kind == Kind::AccountMismatch
                                            ? std::optional<bool>(false)
                                            : std::nullopt);
                state_ = State::Idle;
                ++index_;
                return Drive();
            }
            return Refusal(meaning);
    }
    return {};
}

void OperationDriver::NoteOtherDevice(const Reply& reply, bool fromOwnAddress) {
    // Nothing is noted until the card is known: an empty MAC, or Identify still awaited, returns
    // at once.
    const std::string& mac = run_.card.macAddress;
    // The first answer to the identifying Discover is the card's.
    if (reply.command != ReplyCommand::Discover || !fromOwnAddress || mac.empty() ||
        Awaits(Step::Identify)) {
        return;
    }
    // A few name the fault; a host that answers with ever new MAC addresses gets no more room.
    constexpr std::size_t kMostOtherDevices = 8;
    const auto other = ParseDiscoverReply(reply.payload);
    auto& others = run_.otherMacs;
    // Each other MAC address is kept once, in any spelling, and at most kMostOtherDevices are
    // kept.
    if (other && !SameMac(other->macAddress, mac) && others.size() < kMostOtherDevices &&
        std::none_of(others.begin(), others.end(), [&other](const std::string& known) {
            return SameMac(known, other->macAddress);
        })) {
        others.push_back(other->macAddress);
    }
}

bool OperationDriver::FromTheCard(const Reply& reply, bool fromOwnAddress) const {
    // Only the Configure and Snmpv3 reads are checked; any other step, and any reply from the
    // card's own address, counts as the card's.
    const bool read = *step_ == Step::Configure || *step_ == Step::Snmpv3;
    if (!read || fromOwnAddress) {
        return true;
    }
    // A card at an address off this PC's network is reached by the broadcast alone, and
    // answers from its own address, which is another: nothing but its answer tells it.
    if (deviceTarget(askedAt_, hostAddress_) == std::optional<std::string>("255.255.255.255")) {
        return true;
    }
    // On this network the card answers from its address; a record from elsewhere is its own
    // only when it names that address.
    DeviceConfiguration record;
    Ipv4Address own{};
    // A reply from elsewhere counts only when it parses as a Configure record whose IP address
    // equals askedAt_.
    return reply.command == ReplyCommand::Configure && ParseConfigureReply(reply.payload, record) &&
           ParseDottedAddress(askedAt_, own) && record.ipAddr == own;
}

// A fetch counts as writing, and the result only chooses between "not written" and "not read" in
// OtherDeviceThere's message.
bool OperationDriver::Writes() const {
    return std::any_of(definition_->steps.begin(), definition_->steps.end(),
                       [](const StepDef& step) {
                           return step.kind == StepKind::Fetch ||
                                  (step.kind == StepKind::Request && RulesOf(step.request).writes);
                       });
}

bool OperationDriver::Kept(Step step, std::string_view payload,
                           const std::function<bool(Step, std::string_view)>& keep) {
    const bool read = step == Step::Configure || step == Step::Snmpv3;
    // Writes are always kept, and without a keep function every read is kept too.
    return !read || !keep || keep(step, payload);
}

bool OperationDriver::Take(Step step, std::string_view payload) {
    switch (step) {
        case Step::Identify:
            return ParseDiscoverReply(payload).has_value();
        case Step::Configure: {
            // The factory account's answer only says that the card took it.
            DeviceConfiguration scratch;
            // Under a factory-noted step the record is parsed into scratch, so run_.configuration
            // keeps what the card's own read gave.
            return ParseConfigureReply(payload,
                                       Current().factoryNoted ? scratch : run_.configuration);
        }
        case Step::Snmpv3:
            // Whether the users read as a whole is stored in run_ and is also what this returns.
            return run_.usersRead = ParseSnmpv3Reply(payload, run_.users);
        default:
            return true;
    }
}

Actions OperationDriver::Answered(const ReplyMeaning& meaning) {
    state_ = State::Idle;
    // The answer's message is kept for the verdict at the end of the steps, where it may be the
    // one shown.
    lastMessage_ = meaning.message ? meaning.message->text : "";
    lastShown_ = meaning.message;
    Actions out;
    if (*step_ == Step::Identify && policy_.identifiesFirst) {
        if (!Identified(meaning.payload, out)) {
            return out;
        }
        // Only a run that does not read beside the card and whose current step reports changes
        // waits one tick in Gathering; Gathered then checks for other devices.
        if (!definition_->readsBeside && Current().changes != nullptr) {
            // A verdict made on the identity alone (the version an upgrade would change) waits
            // a moment for other devices at the card's address to answer: the run goes on only
            // where the card alone answers. Every other run reads the card before it writes or
            // ends, time enough for their answers.
            state_ = State::Gathering;
            countdown_ = 1;
            return out;
        }
    }
    if (!Passes(Current(), out)) {
        return out;
    }
    ++index_;
    return Drive(std::move(out));
}

bool OperationDriver::OtherDeviceThere(Actions& out) {
    // Only a policy that identifies first ends here, for an operation that does not read beside
    // the card, once another MAC has been noted.
    if (!policy_.identifiesFirst || definition_->readsBeside || run_.otherMacs.empty()) {
        return false;
    }
    End(Result::BadInput,
        std::string(Writes() ? "not written" : "not read") + ": another device answers at " +
            askedAt_ + " too (" + run_.card.macAddress + ", " + Joined(run_.otherMacs) + ")",
        std::nullopt, out);
    return true;
}

// Called from Tick after one second in Gathering: other devices' Discover answers have had that
// second to reach NoteOtherDevice.
Actions OperationDriver::Gathered() {
    state_ = State::Idle;
    Actions out;
    if (OtherDeviceThere(out)) {
        return out;
    }
    if (!Passes(Current(), out)) {
        return out;
    }
    ++index_;
    return Drive(std::move(out));
}

bool OperationDriver::Identified(std::string_view payload, Actions& out) {
    // Expects a payload that parses as a Discover reply: Take checks that before Answered calls
    // here when the host does not edit.
    CardIdentity card = IdentityOf(*ParseDiscoverReply(payload));
    // The account given at the start carries over unless a line of the accounts names the card.
    card.account = run_.card.account;
    card.password = run_.card.password;
    Ipv4Address address{};
    if (accounts_ && ParseDottedAddress(askedAt_, address)) {
        if (const auto line = accounts_->For(address, card.macAddress)) {
            card.account = line->account;
            card.password = line->password;
        } else if (!withoutLine_) {
            card.account.clear();
            card.password.clear();
            run_.card = card;
            End(Result::BadInput,
                "no line of the accounts file names this card (" + card.macAddress +
                    ") and no password was given",
                std::nullopt, out);
            return false;
        }
    }
    run_.card = std::move(card);
    return true;
}

bool OperationDriver::Passes(const StepDef& step, Actions& out) {
    if (!step.check && !step.changes) {
        return true;
    }
    // The copy is taken before the check runs, so changes compares run_ with how it stood before
    // both.
    const CardRun before = run_;
    if (step.check) {
        if (auto fault = step.check(run_)) {
            End(Result::BadInput, std::move(*fault), std::nullopt, out);
            return false;
        }
    }
    if (step.changes) {
        step.changes(run_, before);
    }
    return true;
}

Actions OperationDriver::Refusal(const ReplyMeaning& meaning) {
    Actions out;
    // Under the window the run goes on: the state stays Awaiting and the countdown keeps running
    // toward Silence.
    if (policy_.endsOnRefusal) {
        End(Result::Refused, meaning.message->text, meaning.message, out);
    } else {
        out.push_back({.kind = Action::Kind::Refused, .step = *step_, .message = meaning.message});
    }
    return out;
}

void OperationDriver::Stop(Result result, std::string message) {
    // The End action is dropped; the host reads result() and message() instead.
    Actions ignored;
    End(result, std::move(message), std::nullopt, ignored);
}

void OperationDriver::Wait(int ticks) {
    // An ended run stays ended, though the countdown is still set.
    if (state_ != State::Ended) {
        state_ = State::Idle;
    }
    countdown_ = ticks;
}

void OperationDriver::Quiet() {
    // With the countdown already at zero or below, nothing changes. Afterwards a Tick takes it
    // below zero and reports Over, but no Silence, since nothing is awaited.
    if (countdown_ > 0) {
        countdown_ = 0;
        if (state_ == State::Awaiting) {
            state_ = State::Idle;
        }
    }
}

// The states with their own timing return early; every other state shares one countdown. Example:
// Awaiting with countdown 3 ticks to 2, then 1, and on the third tick reaches 0, reports Over and
// runs Silence.
Actions OperationDriver::Tick() {
    Actions out;
    switch (state_) {
        case State::Settling:
            if (--countdown_ <= 0) {
                Begin(Current().request, out);
            }
            return out;
        case State::Fetching:
            // A transfer under way is timed by the TFTP server.
            if (!fetchStarted_ && --countdown_ <= 0) {
                End(Result::NoResponse, "The card did not ask for the firmware file.", std::nullopt,
                    out);
            }
            return out;
        case State::Confirming:
            ConfirmTick(out);
            return out;
        case State::Moving:
            MovingTick(out);
            return out;
        case State::Gathering:
            return Gathered();
        case State::Vacant:
            VacantTick(out);
            return out;
        default:
            break;
    }
    if (--countdown_ > 0) {
        return out;
    }
    out.push_back({.kind = Action::Kind::Over});
    if (state_ == State::Awaiting) {
        Silence(out);
    }
    return out;
}

void OperationDriver::Silence(Actions& out) {
    state_ = State::Idle;
    const StepDef& step = Current();
    // For a factory-noted step silence is an outcome too: the callback gets no value and the run
    // goes on.
    if (step.factoryNoted) {
        step.factoryNoted(run_, std::nullopt);
        ++index_;
        out = Drive(std::move(out));
        return;
    }
    const StepRules& rules = RulesOf(*step_);
    // Only a read under a quiet policy ends with an empty message; writes always end with the
    // step's silence text.
    if (policy_.quietReadSilence && !rules.writes) {
        End(Result::NoResponse, "", std::nullopt, out);
        return;
    }
    End(Result::NoResponse, OneLine(rules.silence->text), *rules.silence, out);
}

Actions OperationDriver::FetchEnded(Result result, std::string message) {
    // The end is stored while Upgrade's "OK" is awaited; outside Fetching it is dropped; a failure
    // ends the run, and success moves to the next step with its message.
    if (Awaits(Step::Upgrade)) {
        earlyFetchEnd_.emplace(result, std::move(message));  // its "OK" is yet to be read
        return {};
    }
    if (!fetching()) {
        return {};
    }
    Actions out;
    if (result != Result::Done) {
        End(result, std::move(message), std::nullopt, out);
        return out;
    }
    lastMessage_ = std::move(message);
    lastShown_.reset();
    state_ = State::Idle;
    ++index_;
    return Drive(std::move(out));
}

void OperationDriver::ConfirmTick(Actions& out) {
    // When the countdown runs out, a card that never answered ends as no response, and one that
    // answered with another version ends as refused.
    if (--countdown_ <= 0) {
        if (versionSeen_.empty()) {
            End(Result::NoResponse, "transferred, did not come back", std::nullopt, out);
        } else {
            CameBackOld(versionSeen_, out);
        }
        return;
    }
    // unansweredAsks_ is reset only when an answer arrives, so with kSilentAsks 2 the third ask in
    // a row without an answer sets wentSilent_.
    if (AskAgain(out) && ++unansweredAsks_ > kSilentAsks) {
        wentSilent_ = true;
    }
}

bool OperationDriver::AskAgain(Actions& out) {
    // Elapsed seconds are confirmSeconds minus the countdown. With 120 seconds the countdown
    // reaches 119 (elapsed 1, no ask), then 118 (elapsed 2, ask). Send also sets step_ to
    // Identify, which End reports.
    if ((run_.job.confirmSeconds - countdown_) % kConfirmEveryTicks != 0) {
        return false;
    }
    confirmAsked_ = true;
    Send(Step::Identify, out);
    return true;
}

void OperationDriver::VacantTick(Actions& out) {
    // A new address that stays silent for the whole countdown counts as free, and the run goes on
    // with the next step.
    if (--countdown_ <= 0) {
        state_ = State::Idle;
        ++index_;
        out = Drive(std::move(out));
    }
}

void OperationDriver::MovingTick(Actions& out) {
    if (--countdown_ <= 0) {
        End(Result::NoResponse,
            "written, but the card did not answer at its new address " + askedAt_, std::nullopt,
            out);
        return;
    }
    // Asks at askedAt_, which the Moving step has set to the new address.
    static_cast<void>(AskAgain(out));
}

void OperationDriver::Confirmed(const std::string& version, Actions& out) {
    // Compared as the window reads versions: "V2.40" and "2.40" are one version. A card still
    // answering with its old version before it restarts is asked again.
    unansweredAsks_ = 0;
    // Any other version stays on record until the countdown ends, unless a restart or a steady old
    // answer ends the run sooner.
    if (ReadVersion(version) == ReadVersion(run_.job.firmwareVersion)) {
        End(Result::Done, "Upgrade OK! The card came back with version " + version + ".",
            std::nullopt, out);
        return;
    }
    versionSeen_ = version;
    if (!oldSince_) {
        oldSince_ = countdown_;
    }
    // Example: the first old answer comes at countdown 100 and the card keeps answering old; at
    // countdown 40, after 60 seconds, the run ends as refused. It ends sooner if the card went
    // silent and then came back old.
    if (wentSilent_ || *oldSince_ - countdown_ >= kSteadyOldSeconds) {
        CameBackOld(version, out);  // it restarted with it, or it is not going to restart
    }
}

void OperationDriver::CameBackOld(const std::string& version, Actions& out) {
    End(Result::Refused,
        "transferred, but the card came back with version " + version + ", not the file's " +
            run_.job.firmwareVersion,
        std::nullopt, out);
}

bool OperationDriver::writing() const {
    // An Awaiting read is not counted, and every other state, Held and Ended included, counts as
    // not writing.
    switch (state_) {
        case State::Awaiting:
            return RulesOf(*step_).writes;
        case State::Fetching:
        case State::Moving:      // the card is taking its new address
        case State::Confirming:  // the card is flashing what it was sent
            return true;
        default:
            return false;
    }
}

void OperationDriver::End(Result result, std::string message, std::optional<Message> shown,
                          Actions& out) {
    state_ = State::Ended;
    result_ = result;
    message_ = std::move(message);
    // With no step sent yet, the End action names Identify.
    out.push_back({.kind = Action::Kind::End,
                   .step = step_.value_or(Step::Identify),
                   .result = result,
                   .message = std::move(shown)});
}

}  // namespace parvolink::operations
