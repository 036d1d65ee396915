// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/protocol/CardOperation.h"

#include <algorithm>
#include <array>
#include <utility>

namespace parvolink {
namespace {

// The three slots fit the longest sequence in the table; only the first count of them are steps,
// and the rest stay value-initialized.
struct Sequence {
    Operation operation;
    std::array<Step, 3> steps;
    std::size_t count;
};

// Every operation begins by identifying the card; the rest is what it reads, then writes.
constexpr std::array<Sequence, 10> kSequences = {{
    {Operation::Identify, {Step::Identify}, 1},
    {Operation::ReadConfiguration, {Step::Identify, Step::Configure}, 2},
    {Operation::WriteConfiguration, {Step::Identify, Step::Configure, Step::SetConfigure}, 3},
    {Operation::ResetConfiguration, {Step::Identify, Step::Configure, Step::Reset}, 3},
    {Operation::ReadUsers, {Step::Identify, Step::Snmpv3}, 2},
    {Operation::WriteUser, {Step::Identify, Step::Snmpv3, Step::SetSnmpv3}, 3},
    {Operation::WriteContext, {Step::Identify, Step::Snmpv3, Step::SetSnmpv3}, 3},
    {Operation::ResetUsers, {Step::Identify, Step::Snmpv3, Step::ResetSnmpv3}, 3},
    {Operation::Upgrade, {Step::Identify, Step::Upgrade}, 2},
    {Operation::Audit, {Step::Identify, Step::Configure, Step::Snmpv3}, 3},
}};

}  // namespace

// An operation missing from kSequences gets an empty span, so NextStep then returns none for it.
std::span<const Step> StepsOf(Operation operation) {
    for (const Sequence& sequence : kSequences) {
        if (sequence.operation == operation) {
            return {sequence.steps.data(), sequence.count};
        }
    }
    return {};
}

// askedAt_ is initialised from card_ after card_ is moved in, which relies on card_ being declared
// before askedAt_.
CardOperation::CardOperation(Operation operation, DeviceEntry card, const OperationPolicy& policy,
                             const Ipv4Address& hostAddress)
    : operation_(operation),
      card_(std::move(card)),
      askedAt_(card_.ipAddress),
      policy_(policy),
      hostAddress_(hostAddress) {}

std::optional<Step> CardOperation::NextStep() const {
    const std::span<const Step> steps = StepsOf(operation_);
    auto next = steps.begin();
    if (step_) {
        // After the step sent last; a step the operation does not have (the dialog turned from
        // the configuration to the users) leaves the operation's own first one next.
        const auto at = std::find(steps.begin(), steps.end(), *step_);
        // For WriteUser (Identify, Snmpv3, SetSnmpv3), a last step of Snmpv3 gives SetSnmpv3,
        // while a last step of Configure, absent from WriteUser, gives Snmpv3.
        next = at == steps.end() ? steps.begin() + 1 : at + 1;
    } else if (!policy_.identifiesFirst) {
        // Under the window policy the card is already described, so Identify is skipped before the
        // first step.
        ++next;
    }
    return next < steps.end() ? std::optional<Step>(*next) : std::nullopt;
}

std::vector<Outgoing> CardOperation::Begin(Step step, std::string_view payload) {
    step_ = step;
    const StepRules& rules = RulesOf(step);
    // Reset and ResetSnmpv3 have no awaited reply, so nothing is awaited after them and Tick does
    // nothing.
    awaiting_ = rules.awaited.has_value();
    countdown_ = rules.ticks;
    if (step == Step::Identify) {
        // Identify goes to the starting address even after Identified has replaced card_.
        DeviceEntry asked = card_;
        asked.ipAddress = askedAt_;
        return Requests(step, asked, payload, hostAddress_);
    }
    return Requests(step, card_, payload, hostAddress_);
}

ReplyMeaning CardOperation::OnReply(const Reply& reply, const Ipv4Address& from,
                                    const std::function<bool(std::string_view)>& take) {
    // Replies that arrive when nothing is awaited mean nothing.
    if (!awaiting_) {
        return {};
    }
    if (*step_ == Step::Identify) {
        Ipv4Address own{};
        if (!ParseDottedAddress(askedAt_, own) || from != own) {
            return {};  // a card's identity is taken only from its own address
        }
    }
    ReplyMeaning meaning = Interpret(*step_, reply);
    using Kind = ReplyMeaning::Kind;
    switch (meaning.kind) {
        case Kind::Other:
            break;
        case Kind::Answered:
            if (take && !take(meaning.payload)) {
                return {};
            }
            awaiting_ = false;
            break;
        case Kind::PacketMismatch:
        case Kind::AccountMismatch:
            // Error replies during Identify are ignored and the step keeps waiting, so a Discover
            // is never refused.
            if (*step_ == Step::Identify) {
                return {};
            }
            [[fallthrough]];
        case Kind::NotOk:
            // Under the window policy a refusal leaves the step awaited, and its countdown still
            // runs out to the silence message.
            awaiting_ = awaiting_ && !policy_.endsOnRefusal;
            break;
    }
    return meaning;
}

std::optional<Message> CardOperation::Tick() {
    // With ticks 3, the first two calls leave 2 and 1 and return nothing; the third reaches 0 and
    // returns the silence.
    if (!awaiting_ || --countdown_ > 0) {
        return std::nullopt;
    }
    awaiting_ = false;
    // Each step that awaits a reply has a non-null silence in the exchange table, so this
    // dereference follows an awaited step.
    return *RulesOf(*step_).silence;
}

}  // namespace parvolink
