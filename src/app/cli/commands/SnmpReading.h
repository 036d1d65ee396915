// SPDX-License-Identifier: GPL-3.0-or-later
// What the commands that read over SNMP share: the user or community they ask with, its
// passwords read before any card is asked, and the timing. Their cards are only identified:
// no card password is needed.
#pragma once

#include "app/cli/Stages.h"
#include "app/cli/commands/Named.h"

namespace parvolink::cli::commands {

// SNMP readings wait this long for a card, per try: by default, and at most.
constexpr int kDefaultSnmpTimeoutMs = 1000;
constexpr int kLongestSnmpTimeoutMs = 60000;
// Cards identified at once, by default and at most.
constexpr int kIdentifiedAtOnce = 256;
constexpr int kMostIdentifiedAtOnce = 1024;

QCommandLineOption SnmpTimeoutOption();
int TakeSnmpTimeout(const QCommandLineParser& parser);

class SnmpReading : public Named {
public:
    // community: whether SNMPv1 or v2c with a community may be asked instead of a v3 user.
    SnmpReading(QStringList words, bool community, const char* summary, const char* description)
        : Named(std::move(words), "CARD...", summary, description), community_(community) {
        traits_.needsCardPassword = false;
        // Identifying a card is one datagram and its answer: every card at once, as far as
        // the files this process may open allow, so that no card waits on a silent one.
        traits_.defaultParallel = kIdentifiedAtOnce;
        traits_.mostParallel = kMostIdentifiedAtOnce;
    }
    fleet::Job Job() const override { return Operation::Identify; }
    void AddOptions(QCommandLineParser& parser) const override;
    void Take(const QCommandLineParser& parser, QStringList& positional) override;
    std::optional<Fault> ReadSecrets(const std::string& account) override;

protected:
    SnmpQuestion Ask(SnmpQuestion::Kind kind) const { return {kind, credentials_, timeoutMs_}; }
    // Every card's agent asked the question while the cards are identified; the run ends with
    // the agents' answers, an identity that came by then joining its card's record. The report
    // as plan says (what is asked, and of which cards, is set here).
    std::vector<std::unique_ptr<Stage>> AskEveryAgent(SnmpQuestion::Kind kind,
                                                      ReportPlan plan) const;
    const snmp::Credentials& credentials() const { return credentials_; }

private:
    bool community_;
    snmp::Credentials credentials_;
    std::string communityFile_;
    UserPasswordFiles files_;
    int timeoutMs_ = kDefaultSnmpTimeoutMs;
};

}  // namespace parvolink::cli::commands
