// SPDX-License-Identifier: GPL-3.0-or-later
// One command carried out on one card, for programs that work on many cards at once: the card
// is first identified by a Discover sent to its address (its MAC address, version, model and
// flash size), then asked with the same requests, countdowns and checks as the window uses.
// No I/O: it takes datagrams and one-second ticks and says what to send.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/DottedAddress.h"
#include "core/config/ConfigurationFields.h"
#include "core/config/DeviceConfiguration.h"
#include "core/config/UsmConfiguration.h"
#include "core/devices/Accounts.h"
#include "core/devices/DeviceList.h"
#include "core/operations/OperationDriver.h"

namespace parvolink::fleet {

using operations::Change;
using operations::CheckWithoutCard;
using operations::Job;
using operations::kFactoryAccount;
using operations::kFactoryPassword;
using operations::Result;
using operations::ResultName;

class CardTask {
public:
    // address: the card's dotted address. hostAddress: this PC's, for the direct-or-broadcast
    // rule of the window.
    CardTask(const Ipv4Address& address, std::string account, std::string password,
             const Ipv4Address& hostAddress, Job job);

    // Once the card is identified, its account and password are those of the first line of
    // accounts that names it (by address or MAC address); a card no line names keeps the ones
    // given, or with withoutLine false is refused unasked.
    void UseAccounts(std::shared_ptr<const Accounts> accounts, bool withoutLine) {
        driver_.UseAccounts(std::move(accounts), withoutLine);
    }

    // The first request.
    [[nodiscard]] std::vector<Outgoing> Start() { return Sent(driver_.Start()); }
    // A datagram from this card's socket, taken as the driver takes replies.
    [[nodiscard]] std::vector<Outgoing> OnDatagram(std::string_view datagram,
                                                   const Ipv4Address& from);
    // One second.
    [[nodiscard]] std::vector<Outgoing> Tick() { return Sent(driver_.Tick()); }

    bool finished() const { return driver_.ended(); }

    // A fleet is written all or nothing: with hold set, the task stops before its first write
    // (SetConfigure, Reset, SetSNMPv3, ResetSNMPv3, Upgrade), every check passed, until the
    // host says Proceed (the write's requests) or Abandon (it ends unwritten, as result says).
    void HoldBeforeWriting(bool hold) { driver_.HoldBeforeWriting(hold); }
    bool held() const { return driver_.held(); }
    // True from the first write sent until the task ends: a card may be changing now.
    bool writing() const { return driver_.writing(); }
    // True once a write's request (SetConfigure, Reset, SetSNMPv3, ResetSNMPv3, Upgrade) was
    // sent: the card may have been changed.
    bool sentWrite() const { return driver_.sentWrite(); }
    [[nodiscard]] std::vector<Outgoing> Proceed() { return Sent(driver_.Proceed()); }
    void Abandon(Result result, std::string message);
    // Ends a held task because another card did not pass: it takes that card's result, so
    // that the run says why, and names it.
    void HoldBack(const Ipv4Address& by, Result byResult);
    // Ends a held task because a card of an earlier batch failed its write.
    void HoldBackAfterBatch(const Ipv4Address& by, Result byResult);
    // Nothing is written: the task ends where it would write, with what it would change.
    void CheckOnly(bool check) { driver_.CheckOnly(check); }
    bool checkOnly() const { return driver_.checkOnly(); }
    // The user the job writes already answers on the card's agent with the job's passwords
    // (the card never gives its keys back): with the same name and level it is unchanged.
    void UserAlreadyAnswers(bool answers) { driver_.UserAlreadyAnswers(answers); }
    // After an "OK" to Upgrade the card fetches the file; the host follows the transfer, says
    // when it has begun, and ends it with FinishFetch.
    bool fetching() const { return driver_.fetching(); }
    bool expectsFetch() const { return driver_.expectsFetch(); }
    void FetchStarted() { driver_.FetchStarted(); }
    void FinishFetch(Result result, std::string message) {
        Sent(driver_.FetchEnded(result, std::move(message)));
    }
    // Ends the task for a fault of the host's own (no socket, say).
    void Fail(Result result, std::string message) { driver_.Stop(result, std::move(message)); }

    Result result() const { return driver_.result(); }
    // The result's name: "unchanged" for a card already as asked, "held-back" for one held by
    // another card, "partial" for one written only in part, else the result's own.
    std::string_view resultName() const;
    // The card was already as the job asks: nothing was sent to write it.
    bool unchanged() const { return driver_.unchanged(); }
    // Done, but something the job asks for was not written ("partial"): its changes say what
    // and why.
    bool partial() const { return result() == Result::Done && driver_.partial(); }
    // The card that held this one back, when one did.
    const std::optional<Ipv4Address>& heldBy() const { return heldBy_; }
    // What the job changes (or, with CheckOnly, would change) on this card, once it is read.
    const std::vector<Change>& changes() const { return driver_.run().changes; }
    // What the window would have said, on one line; empty when there is nothing to say.
    const std::string& message() const { return driver_.message(); }
    const Ipv4Address& address() const { return address_; }
    // The card as its Discover reply described it (with the account and password given).
    const CardIdentity& card() const { return driver_.card(); }
    const DeviceConfiguration& configuration() const { return driver_.run().configuration; }
    const UsmConfiguration& users() const { return driver_.run().users; }
    // Audit: whether the SNMPv3 users were read (a card before version 2.0 has none), whether
    // the card takes the factory account (none: it did not answer the request made with it).
    bool usersRead() const { return driver_.run().usersRead; }
    const std::optional<bool>& factoryAccountAccepted() const {
        return driver_.run().factoryAccepted;
    }
    // The MAC addresses of other cards that answered a Discover for this card's address.
    const std::vector<std::string>& otherMacs() const { return driver_.run().otherMacs; }

private:
    // The requests among actions.
    static std::vector<Outgoing> Sent(const operations::Actions& actions);

    Ipv4Address address_;
    operations::OperationDriver driver_;
    std::optional<Ipv4Address> heldBy_;
};

}  // namespace parvolink::fleet
