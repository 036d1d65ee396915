// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/snmp/DiscoverySchedule.h"

#include <algorithm>

#include "core/snmp/EngineDiscovery.h"

namespace parvolink::snmp {
namespace {

constexpr DiscoverySchedule::Millis kLongestStep = 100;

}  // namespace

DiscoverySchedule::DiscoverySchedule(const std::vector<std::optional<Endpoint>>& agents,
                                     RetryTimer& timer, int retries, std::size_t mostOut,
                                     std::int32_t firstMessageId)
    : engines_(agents.size()), timer_(&timer), mostOut_(std::max<std::size_t>(mostOut, 1)) {
    // An agent without an endpoint gets no probe, and its engine stays unsettled until NoAddress
    // is called. The ID is firstMessageId plus the agent's index: from 1000, index 2 gets 1002,
    // even when index 1 has no probe. With retries of 2, triesLeft starts at 3 sends.
    for (std::size_t i = 0; i < agents.size(); ++i) {
        if (agents[i]) {
            Probe probe;
            probe.index = i;
            probe.to = *agents[i];
            probe.messageId = firstMessageId + static_cast<std::int32_t>(i);
            probe.triesLeft = retries + 1;
            probes_.push_back(probe);
        }
    }
}

std::vector<DiscoverySchedule::Send> DiscoverySchedule::Due(Millis now, Millis& next) {
    next = now + kLongestStep;
    std::size_t out = 0;
    // out counts the probes sent and not yet done, whether or not their wait is over.
    for (const Probe& probe : probes_) {
        out += probe.sent && !probe.done ? 1 : 0;
    }
    std::vector<Send> sends;
    for (Probe& probe : probes_) {
        if (probe.done || (probe.sent && now < probe.deadline) ||
            (!probe.sent && out >= mostOut_)) {
            next = probe.sent && !probe.done ? std::min(next, probe.deadline) : next;
            continue;
        }
        // Settling a probe here does not lower out, so an unsent probe takes the freed slot on the
        // next call.
        if (probe.triesLeft == 0) {
            probe.done = true;  // silent: its engine stays empty
            engines_[probe.index].settled = true;
            continue;
        }
        sends.push_back({probe.index, probe.to, DiscoveryProbe(probe.messageId)});
        // Only a first send takes a new slot; a resend keeps the one it holds.
        out += probe.sent ? 0 : 1;
        probe.sent = true;
        --probe.triesLeft;
        probe.sentAt = now;
        // Wait receives the number of earlier tries, 0 for the first send.
        probe.deadline = now + timer_->Wait(probe.tries++);
        next = std::min(next, probe.deadline);
    }
    return sends;
}

// Every probe of this agent is closed, so Due never resends it.
void DiscoverySchedule::SendFailed(std::size_t index) {
    for (Probe& probe : probes_) {
        if (probe.index == index) {
            probe.done = true;
        }
    }
    NoAddress(index);
}

void DiscoverySchedule::NoAddress(std::size_t index) {
    engines_.at(index).localFault = true;
    engines_.at(index).settled = true;
}

void DiscoverySchedule::OnDatagram(std::string_view datagram, const Endpoint& from, Millis now) {
    const auto report = ParseDiscoveryReport(datagram);
    if (!report) {
        return;
    }
    for (Probe& probe : probes_) {
        // A report is taken only for a probe that is sent and still open, with the matching ID and
        // from the same address and port. A duplicate report therefore finds the probe already
        // done.
        if (!probe.done && probe.sent && probe.messageId == report->messageId && probe.to == from) {
            probe.done = true;
            if (probe.tries == 1) {
                // A probe sent again says nothing of which try was answered (Karn).
                timer_->Sample(now - probe.sentAt);
            }
            engines_[probe.index] = {report->engineId, report->boots, report->time, false, true};
        }
    }
}

}  // namespace parvolink::snmp
