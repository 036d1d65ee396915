// SPDX-License-Identifier: GPL-3.0-or-later
// What parvolink-cli prints for the cards a command worked on, in each format: records read
// back by the parsers a script would use, cards whose texts are hostile included.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <sstream>

#include "app/cli/CommandLine.h"
#include "app/cli/Output.h"
#include "support/CliTestSupport.h"
#include "support/SimulatedCardRun.h"

namespace parvolink::cli {
namespace {

using testing::CommandFor;

// kPc is the host's address given to each task; kAnswering is the simulated card's own address,
// and kSilent gets no answers.
const Ipv4Address kPc{198, 51, 100, 1};
const Ipv4Address kAnswering{198, 51, 100, 2};
const Ipv4Address kSilent{198, 51, 100, 3};

// The fields of a CSV line: commas outside quotes, plus one.
std::size_t CsvFields(const std::string& line) {
    // Starts at 1 so a line with no commas is one field. Each quote flips the quoted state, so a
    // doubled quote inside a field flips it twice and leaves it quoted. For a,"b,c",d the first
    // and last commas count and the middle one does not: 3 fields.
    std::size_t fields = 1;
    bool quoted = false;
    for (const char c : line) {
        quoted = c == '"' ? !quoted : quoted;
        fields += !quoted && c == ',' ? 1 : 0;
    }
    return fields;
}

// One simulated card answers for both addresses; only its silent fault, set per task, tells them
// apart.
class CliOutputTest : public ::testing::Test {
protected:
    // The command's tasks: one card that answers (its version text hostile), one silent.
    std::vector<fleet::CardTask> Tasks(const Command& command) {
        // A quote, a newline and the Latin-1 byte 0xFF in one text, to test each format's
        // escaping.
        card.version = "2.1\"x\n\xff";
        std::vector<fleet::CardTask> tasks;
        for (const Ipv4Address& address : {kAnswering, kSilent}) {
            tasks.emplace_back(address, "admin", "lanterns", kPc, command.Job());
            // The fault is set before each run, so the first task, for kAnswering, is answered and
            // the second, for kSilent, gets nothing.
            card.faults.silent = address == kSilent;
            run.Run(tasks.back());
        }
        return tasks;
    }
    std::string Printed(const Command& command, Format format) {
        std::ostringstream out;
        // The headings come from the command's traits; the text is read only after Finish has
        // ended the output.
        Output output(out, format, command.traits().heading, command.traits().tableHeading);
        for (const fleet::CardTask& task : Tasks(command)) {
            output.Write(command.Describe(task));
        }
        output.Finish();
        return out.str();
    }

    // card is declared before run because run is built with references to card and card.faults;
    // the reverse order would hand run members not yet constructed.
    cardsim::Card card = cardsim::MakeCard(kAnswering, 0);
    testing::SimulatedCardRun run{card, card.faults, {}};
};

TEST_F(CliOutputTest, JsonIsOneArrayWithARecordPerCard) {
    struct Case {
        QStringList words;
        const char* readKey;  // what the answering card's record carries
    };
    const Case cases[] = {
        {{"config", "get"}, "configuration"},
        {{"snmpv3", "list"}, "users"},
        {{"config", "reset"}, "message"},
    };
    // Each command's answering record must carry its own key, and the silent card's record must
    // still be listed, marked no-response.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        const auto command = CommandFor(c.words);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(
            QByteArray::fromStdString(Printed(*command, Format::Json)), &error);
        // The whole text must be one valid JSON document even with the quote and newline in the
        // card's version.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        const QJsonArray records = document.array();
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records[0]["card"].toString(), "198.51.100.2");
        EXPECT_EQ(records[0]["result"].toString(), "done");
        EXPECT_TRUE(records[0].toObject().contains(c.readKey));
        EXPECT_EQ(records[1]["result"].toString(), "no-response");
        // The silent card's record carries nothing read.
        EXPECT_FALSE(records[1].toObject().contains("configuration"));
    }
    // The card's Latin-1 text comes back whole, escaped, never cut at its quote.
    const QJsonArray read =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(Printed(*CommandFor({"config", "get"}), Format::Json)))
            .array();
    // The 0xFF byte is taken as Latin-1, so the version read back is the same Latin-1 text
    // decoded.
    EXPECT_EQ(read[0]["version"].toString(), QString::fromLatin1("2.1\"x\n\xff"));
}

TEST_F(CliOutputTest, CsvRowsHaveTheHeadingsColumns) {
    struct Case {
        QStringList words;
        int answeringRows;
    };
    const Case cases[] = {
        {{"config", "get"}, 1},
        {{"snmpv3", "list"}, 8},  // one row per user
        {{"snmpv3", "reset"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        const auto command = CommandFor(c.words);
        const std::string csv = Printed(*command, Format::Csv);
        // The heading's size is the column count every line must have, the heading line and the
        // silent card's row included.
        const std::size_t columns = command->traits().heading.size();
        std::istringstream lines(csv);
        std::string line;
        // Starting at -1 leaves the heading line out of the row count.
        int rows = -1;  // the heading
        while (std::getline(lines, line)) {
            EXPECT_EQ(CsvFields(line), columns) << line;
            ++rows;
        }
        // The answering card's rows, plus one row for the silent card.
        EXPECT_EQ(rows, c.answeringRows + 1);
        // Searching back from the last character finds the silent card's row anywhere in the text;
        // the trailing comma shows the result is followed by its remaining columns.
        EXPECT_EQ(csv.rfind("198.51.100.3,no-response,", csv.size() - 1) != std::string::npos,
                  true);
    }
}

TEST_F(CliOutputTest, TableShowsWhatWasReadOrTheResult) {
    const auto command = CommandFor({"snmpv3", "list"});
    const std::string table = Printed(*command, Format::Table);
    // rfind with position 0 checks only for a match at the start: the table opens with the
    // answering card's address, then its indented lines.
    EXPECT_EQ(table.rfind("198.51.100.2\n  engine-id ", 0), 0u) << table;
    // The silent card's line is padded out to the result column.
    EXPECT_NE(table.find("\n198.51.100.3    no-response"), std::string::npos) << table;
    // A discover listing starts with its heading; other commands with their first card.
    const auto discover = ParseCommandLine({"parvolink-cli", "discover"});
    const Command& listing = *std::get<ParsedCommand>(discover).command;
    std::ostringstream out;
    Output output(out, Format::Table, listing.traits().heading, listing.traits().tableHeading);
    // The host name carries an escape sequence that would clear a terminal.
    DeviceEntry row{.ipAddress = "198.51.100.2", .hostName = "ups\x1b[2J", .macAddress = "m"};
    output.Write(*listing.Found(row));
    // The table opens with its column headings, the address column padded to its width.
    EXPECT_EQ(out.str().rfind("ip-address      host-name", 0), 0u) << out.str();
    // The escape byte must not appear in the table at all.
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos) << "a card's text reached the terminal";
}

// Both cards report parvolink_ups_snmp_up as 0, the answering one included.
TEST_F(CliOutputTest, PrometheusCountsACardNeverAskedAsDown) {
    const auto command = CommandFor({"status", "--community-file", "/dev/null"});
    const std::string text = Printed(*command, Format::Prometheus);
    for (const char* line : {"parvolink_ups_snmp_up{address=\"198.51.100.2\"} 0\n",
                             "parvolink_ups_snmp_up{address=\"198.51.100.3\"} 0\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << text;
    }
    // The card identified is known by its MAC address all the same.
    EXPECT_NE(text.find("parvolink_ups_info{address=\"198.51.100.2\",mac="), std::string::npos);
}

}  // namespace
}  // namespace parvolink::cli
