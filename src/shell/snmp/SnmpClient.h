// SPDX-License-Identifier: GPL-3.0-or-later
// SNMP GET requests to many cards at once through net-snmp's library: one session (one socket)
// per card, all of them waited on together, so that a silent card costs its own timeout and no
// other card's time. Plain C++; blocking, so the window and the CLI call it off their event
// loops.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/snmp/SnmpTypes.h"

namespace parvolink::snmp {

// Tries of a request after its first, by default.
constexpr int kSnmpRetries = 2;

struct Query {
    std::string address;  // dotted
    Credentials credentials;
    std::vector<Oid> oids;
    // Given what the GET of oids answered without an error, what to ask next; the values of
    // every request join the one answer. A later request that fails leaves the answer as it is.
    std::function<Followup(const std::vector<Value>&)> then{};
};

struct ClientOptions {
    // The first wait for an answer; later waits are learned from the run's answers and double
    // with each try (RetryTimer).
    int timeoutMs = 1000;
    int retries = kSnmpRetries;
    std::uint16_t port = 161;
    int parallel = 256;  // sessions open at once, at most
    // Told, once, when the files this process may open keep it to fewer sessions.
    std::function<void(const std::string&)> onLimit;
};

// One answer per query, in order. When stop becomes true the requests still out are given up
// and answered NoResponse.
std::vector<Answer> Ask(const std::vector<Query>& queries, const ClientOptions& options,
                        const std::atomic<bool>* stop = nullptr);

// sysObjectID.0, the object a user's verification reads.
Oid SysObjectIdOid();

// Verifies the user on each card: an authenticated GET of sysObjectID.0 (and sysName.0, the
// agent's name) at the user's level.
// An agent drops a message whose privacy password is wrong without a report, so silence at
// authPriv is asked again at authNoPriv: an answer then means the privacy password is wrong.
std::vector<Answer> VerifyUser(const std::vector<std::string>& addresses,
                               const Credentials& credentials, const ClientOptions& options,
                               const std::atomic<bool>* stop = nullptr);

// A card that has just said "OK" to a user may still be bringing its agent up with it: the
// cards that do not verify are asked once more after this pause.
constexpr int kSettleMs = 2000;
// VerifyUser for a user just written: the cards that fail are asked again after kSettleMs.
std::vector<Answer> VerifyUserJustWritten(const std::vector<std::string>& addresses,
                                          const Credentials& credentials,
                                          const ClientOptions& options,
                                          const std::atomic<bool>* stop = nullptr);

}  // namespace parvolink::snmp
