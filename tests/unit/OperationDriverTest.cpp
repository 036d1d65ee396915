// SPDX-License-Identifier: GPL-3.0-or-later
// The operation driver: steps in order, the card fixed, and the two policies.
#include <gtest/gtest.h>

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
    EXPECT_TRUE(window.OnReply(ReplyOf({"Configure", "record"}), kOther, refuse).empty());
    EXPECT_EQ(Count(window.OnReply(ReplyOf({"Configure", "record"}), kOther), Action::Kind::Edit),
              1u);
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
