// SPDX-License-Identifier: GPL-3.0-or-later
// parvolink-cli's command line as a user types it: whole argument lists, read by the program's
// own parser, with what it prints and the code it ends with.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "app/cli/CommandLine.h"
#include "app/cli/Stages.h"

namespace parvolink::cli {
namespace {

// Standard output and error while it lives.
class Captured {
public:
    // std::basic_ios::rdbuf returns the buffer it replaces, which is kept to be put back. outText
    // and errText are declared before out_ and err_, so they are built before these initializers
    // hand their buffers to std::cout and std::cerr; moving the private members above them would
    // give the standard streams buffers not yet constructed.
    Captured() : out_(std::cout.rdbuf(outText.rdbuf())), err_(std::cerr.rdbuf(errText.rdbuf())) {}
    // The destructor body runs before the members are destroyed, so std::cout and std::cerr get
    // their own buffers back while the string streams still exist and never point at a dead
    // buffer.
    ~Captured() {
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
    }
    std::ostringstream outText;
    std::ostringstream errText;

private:
    std::streambuf* out_;
    std::streambuf* err_;
};

// The parser takes the whole argument list with the program's name first, as argv holds it, so
// each test gives only the words after it.
std::variant<ParsedCommand, int> Parse(const QStringList& words) {
    return ParseCommandLine(QStringList{"parvolink-cli"} + words);
}

// Every case here makes the parser end without a command: the variant holds an int, 0 when help
// was asked for and 2 for a usage error.
TEST(CliCommandLine, EndsAtOnceWithTheCodeAndTheLine) {
    struct Case {
        QStringList words;
        int code;
        const char* printed;  // on standard output for 0, on standard error otherwise
        const char* absent;   // never printed (empty: no such check)
    };
    const Case cases[] = {
        {{"--help"}, 0, "snmpv3 verify CARD... --user NAME --level LEVEL", ""},
        {{"--help"}, 0, "nut-config CARD...", ""},
        {{}, 2, "commands:", ""},
        {{"config", "--help"}, 0, "config reset CARD...", "snmpv3"},
        {{"snmpv3", "-h"}, 0, "snmpv3 verify", "config get"},
        {{"snmpv3"}, 2, "snmpv3 takes list, set, context, reset or verify", ""},
        {{"config", "put", "10.0.0.1"}, 2, "config takes get, set or reset", ""},
        {{"frobnicate"}, 2, "unknown command \"frobnicate\"", ""},
        {{"status", "--help"}, 0, "--community-file", "--account"},
        {{"status", "--help"}, 0, "prometheus", "--keep-going"},
        {{"snmpv3", "verify", "--help"}, 0, "--user", "--password-file"},
        {{"config", "get", "--help"}, 0, "--password-file", "--keep-going"},
        {{"config", "set", "--help"}, 0, "--keep-going", "--community-file"},
        {{"upgrade", "--help"}, 0, "--confirm-timeout", "--user"},
        {{"snmpv3", "list", "10.0.0.1", "--format", "prometheus"},
         2,
         "--format takes table, json or csv, not \"prometheus\"",
         ""},
        {{"status", "10.0.0.1"}, 2, "give --user and --level, or --community-file", ""},
        {{"status", "10.0.0.1", "--user", "ops", "--level", "authPriv", "--account", "x"},
         2,
         "account",
         ""},
        {{"config", "get"}, 2, "name at least one card, or give --all-discovered", ""},
        {{"config", "get", "10.0.0.300"}, 2, "\"10.0.0.300\" is not a card's address", ""},
        {{"config", "get", "255.255.255.255"}, 2, "is not a card's address", ""},
        {{"discover", "10.0.0.1"}, 2, "discover takes no cards", ""},
        {{"upgrade", "--parallel", "11", "f.bin", "10.0.0.1"},
         2,
         "--parallel takes a number from 1 to 10",
         ""},
        {{"config", "set", "10.0.0.1"}, 2, "name at least one NAME=VALUE to set", ""},
        {{"config", "set", "10.0.0.1", "no-such-field=1"}, 2, "no-such-field", ""},
        {{"snmpv3", "set", "10.0.0.1", "--user", "ops", "--level", "authPriv"},
         2,
         "--index is needed",
         ""},
        {{"snmpv3", "set", "10.0.0.1", "--index", "8", "--user", "ops", "--level", "1"},
         2,
         "--index takes a number from 0 to 7",
         ""},
        {{"snmpv3", "context", "10.0.0.1", "ninechars"}, 2, "at most 8 characters", ""},
        {{"status", "10.0.0.1", "--user", "ops", "--level", "top"},
         2,
         "--level takes noAuthNoPriv",
         ""},
        {{"discover", "--lan", "10.0.0.0/33"}, 2, "--lan takes a network", ""},
        // One card's command offers nothing of many cards, and refuses it as unknown.
        {{"restore", "--help"}, 0, "--with-address", "--all-discovered"},
        {{"restore", "--help"}, 0, "--check", "--keep-going"},
        {{"restore", "--help"}, 0, "--address-timeout", "--parallel"},
        {{"restore", "b.conf", "10.0.0.1", "--parallel", "2"}, 2, "Unknown option 'parallel'", ""},
        {{"restore", "b.conf", "10.0.0.1", "--keep-going"}, 2, "Unknown option 'keep-going'", ""},
        // An option of one value given twice is refused, never the last one kept.
        {{"discover", "--lan", "10.0.0.0/24", "--lan", "10.0.1.0/24"},
         2,
         "--lan is given more than once",
         ""},
        {{"config", "get", "10.0.0.1", "--format", "json", "--format", "csv"},
         2,
         "--format is given more than once",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        // A fresh capture per case, so each case's text is checked on its own and a line left over
        // from an earlier case cannot satisfy a later one.
        Captured captured;
        const auto parsed = Parse(c.words);
        // ASSERT rather than EXPECT: std::get<int> below would throw if the parser had returned a
        // command.
        ASSERT_TRUE(std::holds_alternative<int>(parsed));
        EXPECT_EQ(std::get<int>(parsed), c.code);
        // The stream checked follows the code: help on standard output, errors on standard error.
        const std::string printed = c.code == 0 ? captured.outText.str() : captured.errText.str();
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        if (*c.absent != '\0') {
            EXPECT_EQ(printed.find(c.absent), std::string::npos) << printed;
        }
        // A usage error is one line; help goes nowhere else.
        if (c.code == 2 && !c.words.isEmpty()) {
            // The call with no words at all is left out of the one-line rule, since its error
            // carries the "commands:" list.
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        }
        // Whatever the case, the other stream stays empty, so help never leaks onto standard error
        // nor an error onto standard output.
        EXPECT_TRUE(c.code == 0 ? captured.errText.str().empty() : captured.outText.str().empty());
    }
}

// Here each argument list parses to a command, and the options and job it carries are checked.
TEST(CliCommandLine, TakesWhatEachCommandRuns) {
    Captured captured;
    {
        auto parsed =
            Parse({"config", "get", "10.0.0.1", "10.0.0.1", "10.0.0.2", "--format", "csv"});
        auto& [options, command] = std::get<ParsedCommand>(parsed);
        // The repeated card appears once, and the cards keep the order they were first given in.
        EXPECT_EQ(options.cards, (std::vector<Ipv4Address>{{10, 0, 0, 1}, {10, 0, 0, 2}}));
        EXPECT_EQ(options.format, Format::Csv);
        // With no --parallel the default is taken.
        EXPECT_EQ(options.parallel, kDefaultParallel);
        EXPECT_EQ(command->Job().operation, Operation::ReadConfiguration);
        EXPECT_FALSE(command->traits().writes);
        // Reading a configuration asks no SNMP question of the agents.
        EXPECT_FALSE(ShapeOf(command->Stages()).question.has_value());
    }
    {
        // --verify adds a question after the write, and --snmp-timeout sets its timeout in
        // milliseconds.
        auto parsed = Parse({"snmpv3", "set", "10.0.0.1", "--index", "3", "--user", "ops",
                             "--level", "authPriv", "--verify", "--snmp-timeout", "2500",
                             "--keep-going", "--account", "root"});
        auto& [options, command] = std::get<ParsedCommand>(parsed);
        EXPECT_TRUE(options.keepGoing);
        EXPECT_EQ(options.account, "root");
        const fleet::Job job = command->Job();
        EXPECT_EQ(job.operation, Operation::WriteUser);
        // No context was given, so the job's context stays empty.
        EXPECT_TRUE(job.context.empty());
        EXPECT_EQ(job.user.index, 3);
        EXPECT_EQ(job.user.name, "ops");
        // The level word authPriv is carried as 2.
        EXPECT_EQ(job.user.level, 2);
        const RunShape shape = ShapeOf(command->Stages());
        ASSERT_TRUE(shape.question.has_value());
        EXPECT_EQ(shape.question->kind, SnmpQuestion::Kind::VerifyUserJustWritten);
        EXPECT_EQ(shape.question->timeoutMs, 2500);
        // With --verify the cards are kept for the question, rather than printed as each ends.
        EXPECT_TRUE(shape.keepsCards);
    }
    {
        auto parsed = Parse({"upgrade", "fw.bin", "10.0.0.9", "--no-confirm"});
        auto& [options, command] = std::get<ParsedCommand>(parsed);
        // An upgrade with no --parallel runs 10 cards at once.
        EXPECT_EQ(options.parallel, 10);
        EXPECT_EQ(command->Job().firmware, "fw.bin");
        // --no-confirm clears the job's confirm flag.
        EXPECT_FALSE(command->Job().confirm);
        EXPECT_TRUE(command->traits().writes);
    }
    {
        // With --all-discovered no card is named; the cards come from the network given by --lan,
        // and each NAME=VALUE word becomes one change.
        auto parsed = Parse({"config", "set", "--all-discovered", "--lan", "198.51.100.0/24",
                             "sntp-server-1=198.51.100.1", "http-port=8080"});
        auto& [options, command] = std::get<ParsedCommand>(parsed);
        EXPECT_TRUE(options.allDiscovered);
        EXPECT_TRUE(options.cards.empty());
        ASSERT_TRUE(options.lan.has_value());
        EXPECT_EQ(command->Job().changes.size(), 2u);
    }
    {
        // A community file instead of --user and --level: the card's password is not needed, and
        // --snmp-version 1 selects SNMPv1 credentials for the question.
        auto parsed = Parse({"status", "10.0.0.1", "--community-file", "/dev/null",
                             "--snmp-version", "1", "--format", "prometheus"});
        auto& [options, command] = std::get<ParsedCommand>(parsed);
        EXPECT_EQ(options.format, Format::Prometheus);
        EXPECT_FALSE(command->traits().needsCardPassword);
        const RunShape shape = ShapeOf(command->Stages());
        ASSERT_TRUE(shape.question.has_value());
        EXPECT_EQ(shape.question->credentials.version, snmp::Credentials::Version::V1);
    }
    // One capture spans the whole test: none of these parses printed an error.
    EXPECT_EQ(captured.errText.str(), "");
}

}  // namespace
}  // namespace parvolink::cli
