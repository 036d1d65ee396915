// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fleet/CardTask.h"

#include <utility>

#include "core/protocol/DatagramCodec.h"
#include "core/protocol/Messages.h"

namespace parvolink::fleet {
namespace {

// Before it is identified the card is known by the address given for it.
operations::CardRun Unidentified(const Ipv4Address& address, std::string account,
                                 std::string password, Job job) {
    operations::CardRun run;
    // The dotted address stands as the card's address text until the Discover reply gives its
    // identity.
    run.card.ipAddress = FormatDottedAddress(address);
    run.card.account = std::move(account);
    run.card.password = std::move(password);
    run.job = std::move(job);
    return run;
}

}  // namespace

CardTask::CardTask(const Ipv4Address& address, std::string account, std::string password,
                   const Ipv4Address& hostAddress, Job job)
    : address_(address),
      driver_(job.operation,
              Unidentified(address, std::move(account), std::move(password), std::move(job)),
              operations::kCommandLinePolicy, hostAddress) {}

std::string_view CardTask::resultName() const {
    // Checked in this order: unchanged first, then partial, then held-back, then the driver's own
    // result.
    if (unchanged()) {
        return "unchanged";
    }
    if (partial()) {
        return "partial";
    }
    // heldBy_ is set only by HoldBack and HoldBackAfterBatch, and only while the task was held.
    return heldBy_ ? "held-back" : ResultName(result());
}

std::vector<Outgoing> CardTask::Sent(const operations::Actions& actions) {
    std::vector<Outgoing> requests;
    for (const operations::Action& action : actions) {
        // Only requests to send are returned; the driver's other actions are not passed to the
        // host.
        if (action.kind == operations::Action::Kind::Send) {
            requests.push_back(action.request);
        }
    }
    return requests;
}

std::vector<Outgoing> CardTask::OnDatagram(std::string_view datagram, const Ipv4Address& from) {
    // The socket is this card's alone; the driver says which of its replies it takes.
    if (finished() || fetching() || held()) {
        return {};
    }
    const auto reply = ParseReply(datagram);
    // A datagram that does not parse as a reply is dropped without a word.
    if (!reply) {
        return {};
    }
    return Sent(driver_.OnReply(*reply, from));
}

void CardTask::Abandon(Result result, std::string message) {
    // Abandon has no effect unless the task is held before its first write.
    if (held()) {
        driver_.Stop(result, std::move(message));
    }
}

void CardTask::HoldBack(const Ipv4Address& by, Result byResult) {
    if (held()) {
        // The card that held this one back is recorded before the task stops, with a message
        // naming it and pointing to --keep-going.
        heldBy_ = by;
        driver_.Stop(byResult, "not written: " + FormatDottedAddress(by) + " did not pass (" +
                                   std::string(ResultName(byResult)) +
                                   "); --keep-going writes the rest");
    }
}

void CardTask::HoldBackAfterBatch(const Ipv4Address& by, Result byResult) {
    // The same as HoldBack, with wording for a failure in an earlier batch and no --keep-going
    // hint.
    if (held()) {
        heldBy_ = by;
        driver_.Stop(byResult, "not written: " + FormatDottedAddress(by) +
                                   " of an earlier batch failed (" +
                                   std::string(ResultName(byResult)) + ")");
    }
}

}  // namespace parvolink::fleet
