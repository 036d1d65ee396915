// SPDX-License-Identifier: GPL-3.0-or-later
// The SNMP readings' meaning: object identifiers, the USM's reasons, the UPS's status, the
// Prometheus text and the ups.conf sections; and the simulated agent's configuration.
#include <gtest/gtest.h>

#include "cardsim/AgentConfiguration.h"
#include "core/snmp/CardLabels.h"
#include "core/snmp/NutConfig.h"
#include "core/snmp/UpsStatus.h"

namespace parvolink::snmp {
namespace {

// ParseOid accepts a leading dot or none, and arcs up to 4294967295, the largest unsigned 32-bit
// value. One past that, an empty arc, a lone arc, a letter or a space refuses the whole text; no
// partial identifier is kept.
TEST(SnmpTypesTest, ObjectIdentifiersAreReadWholeOrNotAtAll) {
    EXPECT_EQ(ParseOid(".1.3.6.1.2.1.1.2.0"), (Oid{1, 3, 6, 1, 2, 1, 1, 2, 0}));
    EXPECT_EQ(ParseOid("1.3.6.1.4294967295"), (Oid{1, 3, 6, 1, 4294967295u}));
    for (const char* bad : {"", ".", "1", "1..3", "1.3.", "1.3.x", "1.3.4294967296", "1.3 .6"}) {
        EXPECT_FALSE(ParseOid(bad)) << bad;
    }
    // FormatOid writes the arcs without a leading dot, so parsing and formatting loses only that
    // dot.
    EXPECT_EQ(FormatOid(*ParseOid(".1.3.6.1.2.1.33.1.2.4.0")), "1.3.6.1.2.1.33.1.2.4.0");
}

TEST(SnmpTypesTest, ReportsAreNamedByTheirUsmCounter) {
    // The counters under 1.3.6.1.6.3.15.1.1, arcs 1 to 6 with their .0 instance, each give their
    // own outcome. Arc 7, another subtree, or the same prefix without the instance all fall to
    // OtherReport.
    const std::vector<std::pair<Oid, Outcome>> cases = {
        {{1, 3, 6, 1, 6, 3, 15, 1, 1, 1, 0}, Outcome::UnsupportedLevel},
        {{1, 3, 6, 1, 6, 3, 15, 1, 1, 2, 0}, Outcome::NotInTimeWindow},
        {{1, 3, 6, 1, 6, 3, 15, 1, 1, 3, 0}, Outcome::UnknownUser},
        {{1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0}, Outcome::UnknownEngine},
        {{1, 3, 6, 1, 6, 3, 15, 1, 1, 5, 0}, Outcome::WrongDigest},
        {{1, 3, 6, 1, 6, 3, 15, 1, 1, 6, 0}, Outcome::DecryptionError},
        {{1, 3, 6, 1, 6, 3, 15, 1, 1, 7, 0}, Outcome::OtherReport},
        {{1, 3, 6, 1, 6, 3, 11, 2, 1, 1, 0}, Outcome::OtherReport},  // snmpUnknownSecurityModels
        {{1, 3, 6, 1, 6, 3, 15, 1, 1}, Outcome::OtherReport},        // too short to name one
    };
    for (const auto& [oid, outcome] : cases) {
        // The table has no names, so the formatted identifier labels a failing case.
        EXPECT_EQ(OutcomeOfReport(oid), outcome) << FormatOid(oid);
    }
    // The text of an outcome names the likely cause as well as the report.
    EXPECT_EQ(OutcomeText(Outcome::WrongDigest), "wrong digest (wrong authentication password)");
}

// Builds an answered numeric value: the second field true, no text. A false there stands for
// noSuchObject below.
Value Number(const char* oid, std::int64_t number) {
    return {*ParseOid(oid), true, number, ""};
}

TEST(UpsStatusTest, ReadingsComeFromTheirObjectsAndMissingOnesStayMissing) {
    const std::vector<Value> values = {
        {*ParseOid("1.3.6.1.2.1.33.1.1.1.0"), true, std::nullopt, "Maker"},
        Number("1.3.6.1.2.1.33.1.2.1.0", 3),  // batteryLow
        Number("1.3.6.1.2.1.33.1.2.4.0", 40),
        Number("1.3.6.1.2.1.33.1.4.1.0", 5),  // battery
        Number("1.3.6.1.2.1.33.1.4.4.1.5.1", 35),
        Number("1.3.6.1.2.1.33.1.6.1.0", 2),
        {*ParseOid("1.3.6.1.2.1.33.1.2.3.0"), false, std::nullopt, ""},  // noSuchObject
        Number("1.3.6.1.2.1.33.1.2.1.1", 9),                             // not an object asked for
    };
    const std::vector<UpsReading> readings = ReadUpsStatus(values);
    // With no per-line values or alarm-table rows among them, the values give exactly one reading
    // per key, filled or not.
    ASSERT_EQ(readings.size(), UpsReadingKeys().size());
    // Returns a copy of the reading. On a miss it records a failure and returns an empty reading,
    // so the checks after it still run instead of crashing.
    const auto find = [&](const std::string& key) {
        for (const UpsReading& r : readings) {
            if (r.key == key) {
                return r;
            }
        }
        ADD_FAILURE() << key;
        return UpsReading{};
    };
    EXPECT_EQ(find("manufacturer").text, "Maker");
    // The number 3 is kept beside its name: "low" as text, 3 as number.
    EXPECT_EQ(find("battery-status").text, "low");
    EXPECT_EQ(find("battery-status").number, 3);
    EXPECT_EQ(find("output-source").text, "battery");
    EXPECT_EQ(find("charge-percent").number, 40);
    EXPECT_EQ(find("alarms-present").number, 2);
    // A noSuchObject answer (minutes-remaining) and an object never answered (model) both end as
    // empty optionals, not as zero or empty text.
    EXPECT_FALSE(find("minutes-remaining").number);
    EXPECT_FALSE(find("model").text);

    // A value out of its range says so and gives no number (no series, no alert is made of
    // it); a value of the wrong type (a text for a number, a number for a text) is never taken
    // for a reading either.
    const auto odd =
        ReadUpsStatus({Number("1.3.6.1.2.1.33.1.4.1.0", 99),
                       Number("1.3.6.1.2.1.33.1.1.1.0", 7),
                       {*ParseOid("1.3.6.1.2.1.33.1.2.4.0"), true, std::nullopt, "40"},
                       // a Counter64, which no reading takes
                       {*ParseOid("1.3.6.1.2.1.33.1.2.2.0"), true, std::nullopt, "", true}});
    // These indexes rely on ReadUpsStatus keeping the order of UpsReadingKeys: 8 is output-source,
    // 6 charge-percent, 4 seconds-on-battery, 0 the reading of 1.3.6.1.2.1.33.1.1.1.0.
    EXPECT_EQ(odd[8].key, "output-source");
    EXPECT_FALSE(odd[8].number);
    // The source 99 keeps its raw value in the text, "(out of range: 99)", so the cause shows
    // while the number stays empty.
    EXPECT_EQ(odd[8].text, "(out of range: 99)");
    EXPECT_EQ(odd[0].text, "(not of its type)");
    EXPECT_EQ(odd[6].key, "charge-percent");
    EXPECT_FALSE(odd[6].number);
    EXPECT_EQ(odd[6].text, "(not of its type)");
    // The fifth field, set here, marks a Counter64. It is refused even though no number or text
    // competes with it.
    EXPECT_EQ(odd[4].key, "seconds-on-battery");
    EXPECT_EQ(odd[4].text, "(not of its type)");
}

TEST(UpsStatusTest, PrometheusTextIsInBaseUnitsWithEscapedLabels) {
    const std::vector<Value> values = {
        Number("1.3.6.1.2.1.33.1.2.4.0", 40), Number("1.3.6.1.2.1.33.1.2.3.0", 12),
        Number("1.3.6.1.2.1.33.1.4.1.0", 5), Number("1.3.6.1.2.1.33.1.4.4.1.5.1", 7),
        Number("1.3.6.1.2.1.33.1.2.1.0", 3)};
    // Each entry is address, MAC, outcome, readings, failure reason and labels. Card .5 did not
    // answer but carries readings and its own reason; card .4 has an empty reason.
    const std::string text = PrometheusText(
        {{"198.51.100.3", "a\"b\\c\nd", Outcome::Answered, ReadUpsStatus(values), "", {}},
         {"198.51.100.4", "", Outcome::NoResponse, {}, "", {}},
         {"198.51.100.5", "m5", Outcome::NoResponse, ReadUpsStatus(values), "unknown user", {}}});
    const std::string labels = R"({address="198.51.100.3"})";
    for (const std::string& line : std::vector<std::string>{
             R"(parvolink_ups_info{address="198.51.100.3",mac="a\"b\\c\nd"} 1)",
             "parvolink_ups_battery_charge_ratio" + labels + " 0.4",
             "parvolink_ups_battery_runtime_seconds" + labels + " 720",
             "parvolink_ups_output_load_ratio" + labels + " 0.07",
             "parvolink_ups_on_battery" + labels + " 1", "parvolink_ups_snmp_up" + labels + " 1",
             R"(parvolink_ups_battery_status{address="198.51.100.3",state="low"} 1)",
             R"(parvolink_ups_battery_status{address="198.51.100.3",state="normal"} 0)",
             R"(parvolink_ups_output_source{address="198.51.100.3",source="battery"} 1)",
             // A card that did not answer keeps the series it is known by, at 0, and says why.
             R"(parvolink_ups_snmp_up{address="198.51.100.4"} 0)",
             R"(parvolink_ups_snmp_failure{address="198.51.100.4",reason="no response"} 1)",
             R"(parvolink_ups_snmp_failure{address="198.51.100.5",reason="unknown user"} 1)",
             std::string("# TYPE parvolink_ups_battery_charge_ratio gauge")}) {
        // Matching with the newline keeps a line from passing as the prefix of a longer one, such
        // as " 0.4" inside " 0.45".
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
    }
    // Readings only for the cards that answered; a MAC address only where it is known.
    for (const char* absent : {"ratio{address=\"198.51.100.4\"", "ratio{address=\"198.51.100.5\"",
                               "info{address=\"198.51.100.4\"", "up{address=\"198.51.100.4\"} 1"}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
    }
}

// Builds an answered text value with no number, as an alarm-table row holds.
Value Text(const char* oid, std::string text) {
    return {*ParseOid(oid), true, std::nullopt, std::move(text)};
}

// A three-phase UPS: its counts of lines ask for every line; its alarm count walks the alarm
// table; each line and alarm is read, in tenths where the MIB counts them; a hostile count is
// kept to a few lines, and an alarm that is not an object's number is not taken for one.
TEST(UpsStatusTest, EveryLineAndAlarmIsReadAndShown) {
    // An SNMPv1 agent is asked first only what every UPS agent serves; another, every object
    // and three lines.
    const auto has = [](const std::vector<Oid>& oids, const char* oid) {
        // Every literal passed here is a valid identifier, so dereferencing ParseOid's result is
        // sound within this test.
        return std::find(oids.begin(), oids.end(), *ParseOid(oid)) != oids.end();
    };
    EXPECT_FALSE(has(UpsStatusOids(false), "1.3.6.1.2.1.33.1.2.5.0"));
    EXPECT_TRUE(has(UpsStatusOids(true), "1.3.6.1.2.1.33.1.2.5.0"));
    EXPECT_TRUE(has(UpsStatusOids(true), "1.3.6.1.2.1.33.1.4.4.1.5.3"));
    EXPECT_FALSE(has(UpsStatusOids(true), "1.3.6.1.2.1.33.1.4.4.1.5.4"));

    // What the first answer mentioned (noSuchInstance says as much) is not asked again.
    std::vector<Value> first = {Number("1.3.6.1.2.1.33.1.3.2.0", 3),
                                Number("1.3.6.1.2.1.33.1.4.3.0", 3),
                                Number("1.3.6.1.2.1.33.1.6.1.0", 3),
                                Number("1.3.6.1.2.1.33.1.3.3.1.3.1", 230),
                                {*ParseOid("1.3.6.1.2.1.33.1.2.7.0"), false, std::nullopt, ""}};
    const Followup followup = UpsStatusFollowup(first);
    const auto asks = [&followup](const char* oid) {
        return std::find(followup.oids.begin(), followup.oids.end(), *ParseOid(oid)) !=
               followup.oids.end();
    };
    for (const char* oid : {"1.3.6.1.2.1.33.1.3.3.1.2.3", "1.3.6.1.2.1.33.1.4.4.1.5.3",
                            "1.3.6.1.2.1.33.1.2.5.0", "1.3.6.1.2.1.33.1.7.3.0"}) {
        EXPECT_TRUE(asks(oid)) << oid;
    }
    EXPECT_FALSE(asks("1.3.6.1.2.1.33.1.3.3.1.3.4"));  // no fourth line
    EXPECT_FALSE(asks("1.3.6.1.2.1.33.1.3.3.1.3.1"));  // answered first
    EXPECT_FALSE(asks("1.3.6.1.2.1.33.1.2.7.0"));      // said to be missing
    EXPECT_EQ(followup.column, *ParseOid("1.3.6.1.2.1.33.1.6.2.1.2"));
    EXPECT_EQ(followup.mostRows, 3U);
    // A claim of two billion input lines still yields fewer than 80 identifiers. With no alarms,
    // no column walk is asked for.
    first[0] = Number("1.3.6.1.2.1.33.1.3.2.0", 2000000000);
    first[2] = Number("1.3.6.1.2.1.33.1.6.1.0", 0);
    const Followup hostile = UpsStatusFollowup(first);
    EXPECT_LT(hostile.oids.size(), 80U);
    EXPECT_TRUE(hostile.column.empty());

    // Two input lines and one output line. Frequency 499, battery volts 546 and current −12 are
    // tenths and read as 49.9, 54.6 and −1.2. The alarm rows 7, 9 and 11 are not contiguous; each
    // is read.
    std::vector<Value> values = {Number("1.3.6.1.2.1.33.1.3.2.0", 2),
                                 Number("1.3.6.1.2.1.33.1.4.3.0", 1),
                                 Number("1.3.6.1.2.1.33.1.3.3.1.3.1", 231),
                                 Number("1.3.6.1.2.1.33.1.3.3.1.3.2", 229),
                                 Number("1.3.6.1.2.1.33.1.3.3.1.2.2", 499),
                                 Number("1.3.6.1.2.1.33.1.2.5.0", 546),
                                 Number("1.3.6.1.2.1.33.1.2.6.0", -12),
                                 Number("1.3.6.1.2.1.33.1.7.3.0", 3),
                                 Number("1.3.6.1.2.1.33.1.4.4.1.5.1", 35),
                                 Text("1.3.6.1.2.1.33.1.6.2.1.2.7", "1.3.6.1.2.1.33.1.6.3.2"),
                                 Text("1.3.6.1.2.1.33.1.6.2.1.2.9", "1.3.6.1.4.1.99.7"),
                                 Text("1.3.6.1.2.1.33.1.6.2.1.2.11", "rm -rf\n\"x")};
    const std::vector<UpsReading> readings = ReadUpsStatus(values);
    const auto text = [&readings](const std::string& key, int line) {
        for (const UpsReading& r : readings) {
            if (r.key == key && r.line == line) {
                return ReadingText(r);
            }
        }
        return std::string("missing");
    };
    EXPECT_EQ(text("input-volts", 2), "229");
    EXPECT_EQ(text("input-hertz", 2), "49.9");
    EXPECT_EQ(text("input-hertz", 1), "missing");
    EXPECT_EQ(text("battery-volts", 0), "54.6");
    EXPECT_EQ(text("battery-amperes", 0), "-1.2");
    EXPECT_EQ(text("self-test", 0), "error");
    std::vector<std::string> alarms;
    for (const UpsReading& r : readings) {
        // Alarms come out in row order. A known alarm object gets a name, an unknown one its
        // identifier, and a text that is no identifier counts as wrong in type.
        if (r.key == kAlarmKey) {
            alarms.push_back(*r.text);
        }
    }
    EXPECT_EQ(alarms,
              (std::vector<std::string>{"on-battery", "1.3.6.1.4.1.99.7", "(not of its type)"}));

    const std::string prometheus =
        PrometheusText({{"198.51.100.3", "", Outcome::Answered, readings, "", {}}});
    const std::string labels = R"({address="198.51.100.3")";
    // Per-line series carry a line label. A load of 35 becomes 0.35. The self-test result is
    // written for every result: 1 for the current one ("error"), 0 for the rest ("pass").
    for (const std::string& line : std::vector<std::string>{
             "parvolink_ups_input_line_voltage_volts" + labels + R"(,line="2"} 229)",
             "parvolink_ups_input_line_frequency_hertz" + labels + R"(,line="2"} 49.9)",
             "parvolink_ups_output_line_load_ratio" + labels + R"(,line="1"} 0.35)",
             "parvolink_ups_battery_voltage_volts" + labels + "} 54.6",
             "parvolink_ups_battery_current_amperes" + labels + "} -1.2",
             "parvolink_ups_alarm" + labels + R"(,alarm="on-battery"} 1)",
             "parvolink_ups_self_test_result" + labels + R"(,result="error"} 1)",
             "parvolink_ups_self_test_result" + labels + R"(,result="pass"} 0)"}) {
        EXPECT_NE(prometheus.find(line + "\n"), std::string::npos) << line << "\n" << prometheus;
    }
}

// One object, one verdict: a load out of its range is out of range as the UPS's load and as
// its line's, and no series is made of it either way.
TEST(UpsStatusTest, AReadingOutOfRangeIsOutOfRangeWhereverItIsShown) {
    // 250, 501 and −1 all fall outside what load-percent accepts. Each load-percent reading, at
    // any line, must give the same out-of-range text and no number.
    for (const std::int64_t load : {250, 501, -1}) {
        SCOPED_TRACE(load);
        const std::vector<UpsReading> readings = ReadUpsStatus(
            {Number("1.3.6.1.2.1.33.1.4.3.0", 1), Number("1.3.6.1.2.1.33.1.4.4.1.5.1", load)});
        for (const UpsReading& r : readings) {
            if (r.key == "load-percent") {
                EXPECT_FALSE(r.number.has_value()) << r.line;
                EXPECT_EQ(ReadingText(r), "(out of range: " + std::to_string(load) + ")") << r.line;
            }
        }
        const std::string prometheus =
            PrometheusText({{"198.51.100.3", "", Outcome::Answered, readings, "", {}}});
        // "load_ratio{" matches both the UPS's output load series and each line's, so neither may
        // appear.
        EXPECT_EQ(prometheus.find("load_ratio{"), std::string::npos) << prometheus;
    }
}

// A site's labels follow the address on every series, escaped, then a card's own (which
// replace a site's label of the same name); names that would clash with the text's own labels
// or are not Prometheus's are refused.
TEST(UpsStatusTest, AddedLabelsGoOnEverySeries) {
    // The site labels go on every card. Card .4's own rack of 9 takes the place of the site's 7,
    // in the same position, and its name follows. On the info line the MAC comes after all added
    // labels.
    const std::string text = PrometheusText(
        {{"198.51.100.3", "m3", Outcome::NoResponse, {}, "no response", {}},
         {"198.51.100.4", "", Outcome::NoResponse, {}, "", {{"rack", "9"}, {"name", "ups-4"}}},
         {"198.51.100.5", "", Outcome::NoResponse, {}, "", {{"name", "caf\xE9 caf\xC3\xA9"}}}},
        {{"site", "room \"a\""}, {"rack", "7"}});
    for (
        const char* line :
        {R"(parvolink_ups_info{address="198.51.100.3",site="room \"a\"",rack="7",mac="m3"} 1)",
         R"(parvolink_ups_snmp_up{address="198.51.100.3",site="room \"a\"",rack="7"} 0)",
         R"(parvolink_ups_snmp_up{address="198.51.100.4",site="room \"a\"",rack="9",name="ups-4"} 0)",
         // Label values are UTF-8 in the text: a byte that is not is read as Latin-1.
         "parvolink_ups_snmp_up{address=\"198.51.100.5\",site=\"room \\\"a\\\"\",rack=\"7\","
         "name=\"caf\xC3\xA9 caf\xC3\xA9\"} 0"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // A free label name starts with a letter or underscore and goes on with letters, digits or
    // underscores.
    for (const char* name : {"site", "_x", "rack7"}) {
        EXPECT_TRUE(IsFreeLabelName(name)) << name;
    }
    // The text's own labels, such as address, mac and state, are refused, as are names with a
    // double-underscore start, a leading digit, a dash or a blank.
    for (const char* name : {"", "address", "mac", "state", "__name", "7up", "a-b", "a b"}) {
        EXPECT_FALSE(IsFreeLabelName(name)) << name;
    }
}

TEST(CardLabelsTest, EachCardsLabelsFromItsLine) {
    std::string error;
    // Lines may be comments, blank, CRLF-ended or indented, and tab-separated. A quoted value may
    // hold an escaped quote. "empty=" gives an empty value. An address alone gives no labels.
    const auto labels = CardLabels::Parse(
        "# name and site of each card\r\n"
        "198.51.100.2 name=ups-2 site=\"Room A\"\r\n"
        "\n"
        "  198.51.100.3\tname=\"say \\\"hi\\\"\" empty=  \n"
        "198.51.100.4\n",
        error);
    ASSERT_TRUE(labels) << error;
    EXPECT_EQ(labels->For({198, 51, 100, 2}), (Labels{{"name", "ups-2"}, {"site", "Room A"}}));
    EXPECT_EQ(labels->For({198, 51, 100, 3}), (Labels{{"name", "say \"hi\""}, {"empty", ""}}));
    EXPECT_EQ(labels->For({198, 51, 100, 4}), Labels{});
    // An address the file never names gets an empty set, not an error.
    EXPECT_EQ(labels->For({198, 51, 100, 9}), Labels{});

    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {"00:C0:B7:33:64:02 name=a\n", "line 1: \"00:C0:B7:33:64:02\" is not a card's address"},
        {"# x\n198.51.100.2 name\n", "line 2: give KEY=VALUE, KEY a label name"},
        {"198.51.100.2 mac=x\n", "line 1: give KEY=VALUE"},
        {"198.51.100.2 a b=c\n", "line 1: give KEY=VALUE"},
        {"198.51.100.2 site=\"open\n", "line 1: the value of site is not closed"},
        {"198.51.100.2 site=\"a\"b\n", "line 1: the value of site is not closed"},
        {"198.51.100.2 n=1 n=2\n", "line 1: the label n is given twice"},
        {"198.51.100.2 n=1\n198.51.100.2 n=2\n", "line 2: 198.51.100.2 is named on an earlier"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(CardLabels::Parse(c.text, error)) << c.text;
        // rfind(…, 0) equal to 0 tests only that the error begins with the expected text, so the
        // message may go on beyond it.
        EXPECT_EQ(error.rfind(c.error, 0), 0U) << c.text << ": " << error;
    }
}

TEST(NutConfigTest, SectionsNameEachAgentOnceAndHideSecretsUnlessAsked) {
    // The fields are version, community, user, a level of 2 (written as authPriv), and the
    // authentication and privacy passwords.
    const Credentials v3{Credentials::Version::V3, "", "mon\"itor", 2, "auth pass", "priv\\pass"};
    // Cards that said who they are, then agents alone (no MAC address): named by the agent.
    const std::vector<NutCard> cards = {
        {"198.51.100.2", "card-1", "00:C0:B7:33:64:02", "agent-2"},
        {"198.51.100.3", "card-1", "00:C0:B7:33:64:03", ""},
        {"198.51.100.4", "bad]\nname", "00:C0:B7:33:64:04", "agent-4"},
        {"198.51.100.5", "", "", ""},
        {"198.51.100.6", "", "", "east_ups"},
        {"198.51.100.7", "", "", "card-1"},
        {"198.51.100.8", "", "", "rack 3\x01\xff"},
        {"198.51.100.9", "", "", std::string(64, 'u')}};
    // A unique, usable name stands alone, as east_ups does. A name shared by several cards, like
    // card-1, gets the address with dashes. A name with a newline, a control byte or 64 characters
    // becomes "ups-" plus the address.
    const std::string hidden = NutSections(cards, v3, false);
    for (const char* line :
         {"[card-1-198-51-100-2]\n", "[card-1-198-51-100-3]\n", "[ups-198-51-100-4]\n",
          "[ups-198-51-100-5]\n", "[east_ups]\n", "[card-1-198-51-100-7]\n", "[ups-198-51-100-8]\n",
          "[ups-198-51-100-9]\n", "\tport = 198.51.100.3\n", "\tmibs = ietf\n",
          "\tsecLevel = authPriv\n", "\tsecName = \"mon\\\"itor\"\n",
          "\tdesc = \"bad] name 00:C0:B7:33:64:04\"\n", "\tdesc = \"198.51.100.5\"\n",
          "\tdesc = \"east_ups\"\n", "\tdesc = \"rack 3 \xff\"\n"}) {
        EXPECT_NE(hidden.find(line), std::string::npos) << line << "\n" << hidden;
    }
    EXPECT_EQ(hidden.find("auth pass"), std::string::npos);
    // The first "priv" in the hidden text is the privProtocol key, so neither privPassword nor the
    // password itself was written.
    EXPECT_EQ(hidden.find("priv"), hidden.find("privProtocol"));
    const std::string shown = NutSections(cards, v3, true);
    EXPECT_NE(shown.find("\tauthPassword = \"auth pass\"\n"), std::string::npos);
    EXPECT_NE(shown.find("\tprivPassword = \"priv\\\\pass\"\n"), std::string::npos);

    // A section keeps its name whichever of the others answer: a clone's name never passes
    // to another UPS.
    const std::vector<NutCard> clones = {{"198.51.100.2", "", "", "card002"},
                                         {"198.51.100.3", "", "", "card002"},
                                         {"198.51.100.4", "", "", "card002"}};
    // Finds the card's port line, walks back to the nearest '[' and returns the section header
    // through its ']'.
    const auto sectionOf = [](const std::string& text, const std::string& address) {
        const std::size_t port = text.find("\tport = " + address + "\n");
        const std::size_t open = text.rfind('[', port);
        return text.substr(open, text.find(']', open) - open + 1);
    };
    const std::string all = NutSections(clones, v3, false);
    // Each clone is left out in turn. Every remaining card must keep the section name it had when
    // all three answered.
    for (std::size_t silent = 0; silent < clones.size(); ++silent) {
        std::vector<NutCard> answered = clones;
        answered.erase(answered.begin() + static_cast<std::ptrdiff_t>(silent));
        const std::string some = NutSections(answered, v3, false);
        for (const NutCard& card : answered) {
            EXPECT_EQ(sectionOf(some, card.address), sectionOf(all, card.address)) << some;
        }
    }

    // For SNMPv1 the community stands in for the user, and like the passwords it stays out unless
    // asked for.
    const Credentials v1{Credentials::Version::V1, "pub", "", 0, "", ""};
    const std::string community = NutSections({cards[0]}, v1, false);
    EXPECT_NE(community.find("\tsnmp_version = v1\n"), std::string::npos);
    EXPECT_EQ(community.find("pub"), std::string::npos);
}

TEST(AgentConfigurationTest, UsersCarryTheKeysTheCardWasSent) {
    cardsim::Card card = cardsim::MakeCard({198, 51, 100, 2}, 0);
    card.userTable[5] = "ops";  // row 2 at authPriv: level bits 4-5
    // 9 | (2 << 4) is 41, whose bits 4-5 hold 2.
    card.userTable[1] = std::to_string(9 | (2 << 4));
    card.authKeys[2] = std::string(16, '\x01');
    card.privKeys[2] = std::string("\x00\x09\xff", 3) + std::string(13, 'a');
    card.ups.onBattery = true;
    // The agent is configured for UDP port 161, with /tmp/agent as the directory argument.
    const std::string text = cardsim::AgentConfiguration(card, 161, "/tmp/agent");
    const std::string engine = cardsim::HexOctets("PL336402");
    // The sent keys are written as localized keys with -l, one hex pair per byte: 00, 09 and FF,
    // then 0x61 for each 'a'. The user at level 2 gets rouser priv. The UPS's on-battery state is
    // served as the output source 5 and one alarm present.
    for (const std::string& line : std::vector<std::string>{
             "exactEngineID " + engine, "agentAddress udp:198.51.100.2:161",
             "createUser -e " + engine +
                 " ops MD5 -l 0x01010101010101010101010101010101 DES -l "
                 "0x0009ff61616161616161616161616161",
             "createUser -e " + engine + " admin MD5 lanterns", "rouser -s usm ops priv",
             "rouser -s usm admin auth", "override .1.3.6.1.2.1.33.1.4.1.0 integer 5",
             "override .1.3.6.1.2.1.33.1.6.1.0 unsigned 1"}) {
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
    }
}

}  // namespace
}  // namespace parvolink::snmp
