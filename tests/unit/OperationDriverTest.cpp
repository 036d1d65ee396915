// SPDX-License-Identifier: GPL-3.0-or-later
// The operation driver: steps in order, the card fixed, and the two policies.
#include <gtest/gtest.h>

#include "core/operations/ConfigurationWrite.h"
#include "core/operations/OperationDriver.h"
#include "support/FakeEngineHost.h"

namespace parvolink::operations {
namespace {

const Ipv4Address kPc{198, 51, 100, 1};
const Ipv4Address kCard{198, 51, 100, 7};
const Ipv4Address kOther{198, 51, 100, 8};

CardRun Row() {
    CardRun run;
    run.card = {.ipAddress = "198.51.100.7",
                .macAddress = "mac-7",
                .account = "admin",
                .password = "lanterns"};
    return run;
}

Reply ReplyOf(const std::vector<std::string>& fields) {
    return *ParseReply(parvolink::testing::ReplyDatagram(fields));
}

const Reply kIdentity = ReplyOf({"Discover", "198.51.100.7", "mac-7", "2.1", "NMC", "ups", "0"});

std::vector<Step> Began(const Actions& actions) {
    std::vector<Step> steps;
    for (const Action& action : actions) {
        if (action.kind == Action::Kind::Began) {
            steps.push_back(action.step);
        }
    }
    return steps;
}

std::size_t Count(const Actions& actions, Action::Kind kind) {
    return static_cast<std::size_t>(std::count_if(
        actions.begin(), actions.end(), [kind](const Action& a) { return a.kind == kind; }));
}

TEST(OperationDriver, StepsInOrderUnderEitherPolicy) {
    // The command line identifies the card first; the window's rows are identified already.
    OperationDriver resetUsers(Operation::ResetUsers, Row(), kCommandLinePolicy, kPc);
    std::vector<Step> walked = Began(resetUsers.Start());
    const auto more = Began(resetUsers.OnReply(kIdentity, kCard));
    walked.insert(walked.end(), more.begin(), more.end());
    const auto last = Began(resetUsers.OnReply(
        ReplyOf({"SNMPv3", "engine", "context", "1", "2", "3", "4", "5", "6", "7", "8", "0"}),
        kCard));
    walked.insert(walked.end(), last.begin(), last.end());
    EXPECT_EQ(walked, (std::vector<Step>{Step::Identify, Step::Snmpv3, Step::ResetSnmpv3}))
        << resetUsers.message();

    OperationDriver upgrade(Operation::Upgrade, Row(), kWindowPolicy, kPc);
    EXPECT_EQ(Began(upgrade.Start()), std::vector<Step>{Step::Upgrade});
    OperationDriver identify(Operation::Identify, Row(), kCommandLinePolicy, kPc);
    EXPECT_EQ(Began(identify.Start()), std::vector<Step>{Step::Identify});

    // The window's configuration: read, its dialog, then what the dialog chose.
    OperationDriver window(Operation::ReadConfiguration, Row(), kWindowPolicy, kPc);
    EXPECT_EQ(Began(window.Start()), std::vector<Step>{Step::Configure});
    const Actions read = window.OnReply(ReplyOf({"Configure", "record"}), kCard);
    ASSERT_EQ(Count(read, Action::Kind::Edit), 1u);
    EXPECT_EQ(Began(window.Continue(Operation::WriteConfiguration, "fields\t")),
              std::vector<Step>{Step::SetConfigure});
    // The configuration dialog turns to the users: their read, then their write, follow.
    EXPECT_EQ(Began(window.Turn(Operation::ReadUsers)), std::vector<Step>{Step::Snmpv3});
    static_cast<void>(window.OnReply(ReplyOf({"SNMPv3", "table"}), kCard));
    EXPECT_EQ(Began(window.Continue(Operation::WriteUser, "user\t")),
              std::vector<Step>{Step::SetSnmpv3});
}

TEST(OperationDriver, ARefusalEndsTheStepOnlyUnderTheCommandLinesPolicy) {
    const std::vector<std::vector<std::string>> refusals = {
        {"Upgrade", "FAIL"}, {"Error", "1"}, {"Error", "2"}};
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal[0] + " " + refusal[1]);
        for (const OperationPolicy* policy : {&kWindowPolicy, &kCommandLinePolicy}) {
            OperationDriver driver(Operation::Upgrade, Row(), *policy, kPc);
            static_cast<void>(driver.Start());
            if (policy->identifiesFirst) {
                static_cast<void>(driver.OnReply(kIdentity, kCard));
                static_cast<void>(driver.Tick());  // the second that other devices may answer in
            }
            ASSERT_TRUE(driver.Awaits(Step::Upgrade));
            const Actions actions = driver.OnReply(ReplyOf(refusal), kOther);
            ASSERT_EQ(actions.size(), 1u);
            EXPECT_TRUE(actions[0].message.has_value());
            EXPECT_EQ(driver.awaiting(), !policy->endsOnRefusal);
            EXPECT_EQ(driver.ended(), policy->endsOnRefusal);
        }
    }
}

TEST(OperationDriver, RepliesTakenAsTheStepAwaitsThem) {
    CardRun unidentified;
    unidentified.card.ipAddress = "198.51.100.7";
    OperationDriver driver(Operation::ReadConfiguration, unidentified, kCommandLinePolicy, kPc);
    const Actions discover = driver.Start();
    ASSERT_EQ(Count(discover, Action::Kind::Send), 1u);
    EXPECT_EQ(discover[0].request.host, "198.51.100.7");  // never a broadcast
    // Its identity only from its own address, and never refused.
    EXPECT_TRUE(driver.OnReply(kIdentity, kOther).empty());
    EXPECT_TRUE(driver.OnReply(ReplyOf({"Error", "2"}), kCard).empty());
    EXPECT_TRUE(driver.Awaits(Step::Identify));
    // Taken only when whole.
    EXPECT_TRUE(driver.OnReply(ReplyOf({"Discover", "198.51.100.7"}), kCard).empty());
    const Actions configure = driver.OnReply(kIdentity, kCard);
    EXPECT_EQ(driver.card().macAddress, "mac-7");
    EXPECT_EQ(Count(configure, Action::Kind::Send), 2u);  // to the card, and the broadcast copy
    EXPECT_TRUE(driver.OnReply(kIdentity, kCard).empty());
    // A card reached by the broadcast copy may answer from another address; a record that is
    // not whole is not its answer.
    EXPECT_TRUE(driver.OnReply(ReplyOf({"Configure", "record"}), kOther).empty());
    EXPECT_TRUE(driver.Awaits(Step::Configure));
    OperationDriver window(Operation::ReadConfiguration, Row(), kWindowPolicy, kPc);
    static_cast<void>(window.Start());
    const auto refuse = [](Step, std::string_view) { return false; };
    EXPECT_TRUE(window.OnReply(ReplyOf({"Configure", "record"}), kCard, refuse).empty());
    EXPECT_EQ(Count(window.OnReply(ReplyOf({"Configure", "record"}), kCard), Action::Kind::Edit),
              1u);
}

// A read is the card's own: from its address, or from elsewhere a whole record that names its
// address; another card's record or table is dropped, under either policy.
TEST(OperationDriver, AReadIsTakenOnlyFromTheCardAsked) {
    DeviceConfiguration ofCard;
    ofCard.ipAddr = kCard;
    DeviceConfiguration ofOther;
    ofOther.ipAddr = kOther;
    const Reply cardRecord = ReplyOf({"Configure", SetConfigurePayload(ofCard)});
    const Reply otherRecord = ReplyOf({"Configure", SetConfigurePayload(ofOther)});
    const Ipv4Address elsewhere{203, 0, 113, 9};
    for (const OperationPolicy* policy : {&kWindowPolicy, &kCommandLinePolicy}) {
        OperationDriver read(Operation::ReadConfiguration, Row(), *policy, kPc);
        static_cast<void>(read.Start());
        if (policy->identifiesFirst) {
            static_cast<void>(read.OnReply(kIdentity, kCard));
        }
        ASSERT_TRUE(read.Awaits(Step::Configure));
        EXPECT_TRUE(read.OnReply(otherRecord, kOther).empty());
        EXPECT_TRUE(read.OnReply(otherRecord, elsewhere).empty());
        EXPECT_TRUE(read.OnReply(ReplyOf({"Error", "2"}), kOther).empty());
        EXPECT_TRUE(read.Awaits(Step::Configure));
        EXPECT_FALSE(read.OnReply(cardRecord, elsewhere).empty());
        EXPECT_FALSE(read.Awaits(Step::Configure));

        OperationDriver users(Operation::ReadUsers, Row(), *policy, kPc);
        static_cast<void>(users.Start());
        if (policy->identifiesFirst) {
            static_cast<void>(users.OnReply(kIdentity, kCard));
        }
        const Reply table =
            ReplyOf({"SNMPv3", "engine", "context", "1", "2", "3", "4", "5", "6", "7", "8", "0"});
        EXPECT_TRUE(users.OnReply(table, kOther).empty());
        EXPECT_TRUE(users.Awaits(Step::Snmpv3));
        EXPECT_FALSE(users.OnReply(table, kCard).empty());
    }
    // A card off this PC's network is reached by the broadcast alone and answers from its own
    // address: its answer is taken.
    CardRun away = Row();
    away.card.ipAddress = "203.0.113.9";
    OperationDriver far(Operation::ReadConfiguration, away, kWindowPolicy, kPc);
    static_cast<void>(far.Start());
    EXPECT_FALSE(far.OnReply(otherRecord, kOther).empty());
}

std::vector<std::string> SentTo(const Actions& actions) {
    std::vector<std::string> hosts;
    for (const Action& action : actions) {
        if (action.kind == Action::Kind::Send) {
            hosts.push_back(action.request.host);
        }
    }
    return hosts;
}

// Two devices at the card's address: what the first says is not taken for the card. A run
// that writes waits a second for other answers, then is refused naming both, unwritten.
TEST(OperationDriver, AWriteWhereTwoDevicesAnswerIsRefused) {
    const Reply twinWithTheFilesVersion =
        ReplyOf({"Discover", "198.51.100.7", "00:C0:B7:00:00:99", "2.40", "NMC", "twin", "0"});
    const Reply card =
        ReplyOf({"Discover", "198.51.100.7", "00:C0:B7:00:00:07", "2.00", "NMC", "ups", "0"});
    for (const bool twinFirst : {true, false}) {
        SCOPED_TRACE(twinFirst ? "twin first" : "card first");
        CardRun run = Row();
        run.card.macAddress.clear();
        run.job.operation = Operation::Upgrade;
        run.job.firmwareVersion = "V2.40";
        run.job.onlyOlder = true;
        OperationDriver upgrade(Operation::Upgrade, run, kCommandLinePolicy, kPc);
        static_cast<void>(upgrade.Start());
        static_cast<void>(upgrade.OnReply(twinFirst ? twinWithTheFilesVersion : card, kCard));
        static_cast<void>(upgrade.OnReply(twinFirst ? card : twinWithTheFilesVersion, kCard));
        EXPECT_FALSE(upgrade.ended());
        const Actions after = upgrade.Tick();
        ASSERT_TRUE(upgrade.ended());
        EXPECT_TRUE(SentTo(after).empty());
        EXPECT_EQ(upgrade.result(), Result::BadInput);
        EXPECT_FALSE(upgrade.unchanged());
        EXPECT_NE(upgrade.message().find("00:C0:B7:00:00:99"), std::string::npos);
        EXPECT_NE(upgrade.message().find("00:C0:B7:00:00:07"), std::string::npos);
    }
    // A read there is refused alike: one device's record is not given as the other's. The
    // audit reads on, and names the other device as a finding.
    DeviceConfiguration record;
    record.ipAddr = kCard;
    const Reply configure = ReplyOf({"Configure", SetConfigurePayload(record)});
    for (const Operation operation : {Operation::ReadConfiguration, Operation::Audit}) {
        OperationDriver read(operation, Row(), kCommandLinePolicy, kPc);
        static_cast<void>(read.Start());
        static_cast<void>(read.OnReply(twinWithTheFilesVersion, kCard));
        static_cast<void>(read.OnReply(card, kCard));
        static_cast<void>(read.OnReply(configure, kCard));
        if (operation == Operation::Audit) {
            EXPECT_FALSE(read.ended());
            EXPECT_EQ(read.run().otherMacs, std::vector<std::string>{"00:C0:B7:00:00:07"});
        } else {
            EXPECT_EQ(read.result(), Result::BadInput);
            EXPECT_EQ(read.message().rfind("not read: another device answers at", 0), 0u);
        }
    }
    // The same MAC written otherwise is the card itself.
    OperationDriver alone(Operation::ResetUsers, Row(), kCommandLinePolicy, kPc);
    static_cast<void>(alone.Start());
    static_cast<void>(alone.OnReply(card, kCard));
    static_cast<void>(alone.OnReply(
        ReplyOf({"Discover", "198.51.100.7", "00-c0-b7-00-00-07", "2.00", "NMC", "u", "0"}),
        kCard));
    static_cast<void>(alone.Tick());
    EXPECT_TRUE(alone.Awaits(Step::Snmpv3)) << alone.message();
}

// Confirming an upgrade takes only the card's own answer: a device at its address that
// answers with the file's version does not make it done.
TEST(OperationDriver, AnUpgradeIsConfirmedOnlyByTheCardsOwnAnswer) {
    CardRun run = Row();
    run.job.operation = Operation::Upgrade;
    run.job.firmwareVersion = "V2.40";
    run.job.confirm = true;
    run.job.confirmSeconds = 10;
    OperationDriver upgrade(Operation::Upgrade, run, kCommandLinePolicy, kPc);
    static_cast<void>(upgrade.Start());
    static_cast<void>(upgrade.OnReply(kIdentity, kCard));
    static_cast<void>(upgrade.Tick());
    static_cast<void>(upgrade.OnReply(ReplyOf({"Upgrade", "OK"}), kCard));
    upgrade.FetchStarted();
    static_cast<void>(upgrade.FetchEnded(Result::Done, "Upgrade OK!"));
    ASSERT_FALSE(upgrade.ended());
    const Reply twin = ReplyOf({"Discover", "198.51.100.7", "mac-99", "2.40", "NMC", "t", "0"});
    for (int second = 0; second < 10 && !upgrade.ended(); ++second) {
        static_cast<void>(upgrade.Tick());
        static_cast<void>(upgrade.OnReply(twin, kCard));
    }
    EXPECT_EQ(upgrade.result(), Result::NoResponse);
    EXPECT_EQ(upgrade.message(), "transferred, did not come back");
}

// A write that moves a card asks the new address first: another card answering there refuses
// it, unwritten; the card itself, or silence, lets it go on.
TEST(OperationDriver, AMoveOntoAnAddressInUseIsRefused) {
    DeviceConfiguration record = NeutralConfiguration();
    record.ipAddr = kCard;
    const Reply configure = ReplyOf({"Configure", SetConfigurePayload(record)});
    const struct {
        const char* name;
        std::optional<std::string> answersThere;  // the MAC that answers at the new address
        bool writes;
    } cases[] = {
        {"another card", "mac-9", false},
        {"nobody", std::nullopt, true},
        {"the card itself", "mac-7", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardRun run = Row();
        run.job.operation = Operation::WriteConfiguration;
        run.job.changes = {{"ip-address", "198.51.100.9"}};
        OperationDriver move(Operation::WriteConfiguration, run, kCommandLinePolicy, kPc);
        static_cast<void>(move.Start());
        static_cast<void>(move.OnReply(kIdentity, kCard));
        static_cast<void>(move.Tick());
        const Actions asked = move.OnReply(configure, kCard);
        ASSERT_EQ(SentTo(asked), std::vector<std::string>{"198.51.100.9"}) << move.message();
        Actions later;
        if (c.answersThere) {
            later = move.OnReply(
                ReplyOf({"Discover", "198.51.100.9", *c.answersThere, "2.1", "NMC", "x", "0"}),
                {198, 51, 100, 9});
        }
        for (int second = 0; second < 3 && !move.ended(); ++second) {
            const Actions tick = move.Tick();
            later.insert(later.end(), tick.begin(), tick.end());
        }
        EXPECT_EQ(move.Awaits(Step::SetConfigure), c.writes);
        if (!c.writes) {
            EXPECT_EQ(move.result(), Result::BadInput);
            EXPECT_EQ(move.message(),
                      "not written: 198.51.100.9 already answers for another card (mac-9)");
            EXPECT_TRUE(SentTo(later).empty());
        }
    }
}

TEST(OperationDriver, TheCountdownEndsInTheStepsOwnSilence) {
    OperationDriver driver(Operation::Upgrade, Row(), kWindowPolicy, kPc);
    static_cast<void>(driver.Start());
    for (int second = 1; second < RulesOf(Step::Upgrade).ticks; ++second) {
        ASSERT_TRUE(driver.Tick().empty()) << second;
    }
    const Actions silence = driver.Tick();
    ASSERT_EQ(Count(silence, Action::Kind::End), 1u);
    EXPECT_EQ(silence.back().message, exchange::kUpgradeNoResponse);
    EXPECT_FALSE(driver.awaiting());
    EXPECT_EQ(Count(driver.Tick(), Action::Kind::End), 0u);  // said once
    // A reset awaits nothing: it ends once sent, with what the window says of it.
    OperationDriver reset(Operation::ReadConfiguration, Row(), kWindowPolicy, kPc);
    static_cast<void>(reset.Start());
    static_cast<void>(reset.OnReply(ReplyOf({"Configure", "record"}), kCard));
    const Actions sent = reset.Continue(Operation::ResetConfiguration);
    EXPECT_EQ(Began(sent), std::vector<Step>{Step::Reset});
    EXPECT_EQ(sent.back().message, exchange::kResetting);
    EXPECT_TRUE(reset.ended());
}

}  // namespace
}  // namespace parvolink::operations
