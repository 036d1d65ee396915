// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/SnmpStage.h"

#include <unistd.h>

#include <QMetaObject>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <new>

#include "core/snmp/UpsStatus.h"
#include "shell/snmp/SnmpClient.h"

namespace parvolink::cli {
namespace {

// What the SNMP library needs to start, and to ask a run of agents, with room to spare: under a
// memory limit (ulimit -v) it crashes in its start-up where it cannot have it.
constexpr std::size_t kSnmpHeadroom = std::size_t{48} << 20;

}  // namespace

std::vector<snmp::Answer> AnswersOrOutOfMemory(
    std::size_t count, const std::function<std::vector<snmp::Answer>()>& ask) {
    // Made first: nothing more is needed to give it.
    std::vector<snmp::Answer> fallback(count);
    // Built before anything is tried, so that answering after a failed allocation needs no further
    // memory.
    for (snmp::Answer& answer : fallback) {
        answer.outcome = snmp::Outcome::LocalFault;
        answer.errorStatus = "out of memory";
    }
    try {
        // Reserves the headroom and frees it at once, so ask runs only when that much memory could
        // be had; otherwise each card gets the fallback.
        if (std::unique_ptr<char[]> room(new (std::nothrow) char[kSnmpHeadroom]); !room) {
            return fallback;
        }
        return ask();
    } catch (const std::bad_alloc&) {
        return fallback;
    }
}

SnmpStage::~SnmpStage() {
    // Set before joining, so the worker's pending requests give up and the join does not wait out
    // their timeouts.
    stop_ = true;
    if (worker_.joinable()) {
        worker_.join();
    }
}

namespace {

// The worker's end, handed to the main thread; when even that cannot be had, the run ends as
// a local fault, said on standard error.
void Hand(QObject* stage, const SnmpStage::Done& done, std::vector<snmp::Answer> answers) {
    try {
        // Queued, so done runs on the stage's event-loop thread; capturing the answers allocates,
        // hence the catch.
        QMetaObject::invokeMethod(
            stage, [done, answers = std::move(answers)] { done(answers); }, Qt::QueuedConnection);
    } catch (const std::bad_alloc&) {
        // Written straight to the descriptor because nothing that allocates can be relied on here,
        // and the process exits at once without destructors.
        constexpr char kLine[] = "parvolink-cli: out of memory\n";
        if (::write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
            // Nothing more can be said.
        }
        std::_Exit(4);
    }
}

snmp::ClientOptions ClientFor(const SnmpQuestion& question) {
    snmp::ClientOptions client;
    client.timeoutMs = question.timeoutMs;
    client.retries = question.retries;
    // Each limit the client reports goes to standard error on its own line, prefixed with the
    // program's name.
    client.onLimit = [](const std::string& limit) {
        std::cerr << "parvolink-cli: " + limit + "\n" << std::flush;
    };
    return client;
}

}  // namespace

void SnmpStage::Start(std::vector<std::pair<std::string, Probe>> probes, const SnmpQuestion& timing,
                      Done done) {
    std::vector<snmp::Query> queries;
    for (auto& [address, probe] : probes) {
        // Each probe is asked only for sysObjectID, with its own credentials moved into the query.
        queries.push_back({address, std::move(probe.credentials), {snmp::SysObjectIdOid()}});
    }
    // Start may run once per stage: assigning a new thread to a joinable std::thread ends the
    // program.
    worker_ = std::thread(
        [this, client = ClientFor(timing), queries = std::move(queries), done = std::move(done)] {
            // Queries and client are owned by the thread's lambda, and stop_ is passed down so
            // Stop can end the requests.
            Hand(this, done, AnswersOrOutOfMemory(queries.size(), [&] {
                     return snmp::Ask(queries, client, &stop_);
                 }));
        });
}

void SnmpStage::Start(const SnmpQuestion& question, std::vector<std::string> addresses, Done done) {
    const snmp::ClientOptions client = ClientFor(question);
    // The kind and credentials are copied out so the thread never touches question after Start
    // returns.
    const bool status = question.kind == SnmpQuestion::Kind::UpsStatus;
    const bool justWritten = question.kind == SnmpQuestion::Kind::VerifyUserJustWritten;
    const snmp::Credentials credentials = question.credentials;
    worker_ = std::thread([this, status, justWritten, credentials, client,
                           addresses = std::move(addresses), done = std::move(done)] {
        Hand(
            this, done, AnswersOrOutOfMemory(addresses.size(), [&] {
                // A non-status question verifies the user, by the variant for a user just written
                // when asked for that.
                if (!status) {
                    return justWritten
                               ? snmp::VerifyUserJustWritten(addresses, credentials, client, &stop_)
                               : snmp::VerifyUser(addresses, credentials, client, &stop_);
                }
                std::vector<snmp::Query> queries;
                for (const std::string& address : addresses) {
                    queries.push_back(
                        {address, credentials,
                         snmp::UpsStatusOids(credentials.version != snmp::Credentials::Version::V1),
                         snmp::UpsStatusFollowup});
                }
                return snmp::Ask(queries, client, &stop_);
            }));
    });
}

fleet::Result ResultOf(snmp::Outcome outcome) {
    switch (outcome) {
        case snmp::Outcome::Answered:
            return fleet::Result::Done;
        case snmp::Outcome::NoResponse:
        case snmp::Outcome::Interrupted:  // the run's own code says why
            return fleet::Result::NoResponse;
        case snmp::Outcome::LocalFault:
            return fleet::Result::LocalFault;
        default:
            // Any outcome not named above is treated as a refusal by the card.
            return fleet::Result::Refused;
    }
}

std::pair<fleet::Result, std::string> Verdict(const snmp::Answer& answer) {
    // An answered request carries its error status (possibly empty); any other outcome starts from
    // its text, and a local fault appends its detail, such as "out of memory".
    std::string message(answer.outcome == snmp::Outcome::Answered
                            ? answer.errorStatus
                            : snmp::OutcomeText(answer.outcome));
    if (answer.outcome == snmp::Outcome::LocalFault && !answer.errorStatus.empty()) {
        message += ": " + answer.errorStatus;
    }
    return {ResultOf(answer.outcome), message};
}

}  // namespace parvolink::cli
