// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/config/ConfigurationFields.h"
#include "core/fleet/SettingsText.h"
#include "core/operations/ConfigurationWrite.h"

namespace parvolink::fleet {
namespace {

const CardIdentity kCard{.ipAddress = "198.51.100.2",
                         .hostName = "card-1",
                         .version = "2.1",
                         .model = "NMC-3",
                         .macAddress = "00:C0:B7:33:64:02"};

DeviceConfiguration Record() {
    DeviceConfiguration record = operations::NeutralConfiguration();
    record.systemLocation = "Rack \xE9";  // Latin-1, as a card keeps it
    record.systemContact = "ops@example.net";
    record.hour = 13;
    return record;
}

UsmConfiguration Users() {
    UsmConfiguration users;
    users.contextName = "public";
    users.userNames[0] = "admin";
    users.userNames[3] = "ops";
    users.securityLevels = (AuthNoPriv << 0) | (AuthPriv << 6);
    return users;
}

// The settings lines are config set --from input: read back onto any record, they give the
// card's own settings, the clock left as it was.
TEST(SettingsText, ReadsBackAsTheCardsOwnSettings) {
    const UsmConfiguration users = Users();
    const std::string text = BackupText(kCard, Record(), &users);
    std::vector<FieldChange> changes;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.front() != '#') {
            std::string error;
            const auto change = ParseFieldChange(line, error);
            ASSERT_TRUE(change) << error;
            changes.push_back(*change);
        }
    }
    for (const FieldChange& change : changes) {
        EXPECT_NE(change.name, "date");
        EXPECT_NE(change.name, "time");
    }
    DeviceConfiguration restored = operations::NeutralConfiguration();
    // The value typed back is UTF-8; the card keeps Latin-1.
    for (FieldChange& change : changes) {
        if (change.name == "location") {
            EXPECT_EQ(change.value, "Rack \xC3\xA9");
            change.value = "Rack \xE9";
        }
    }
    ASSERT_EQ(ApplyFieldChanges(changes, GatesFor("2.1", "NMC-3"), restored), std::nullopt);
    DeviceConfiguration expected = Record();
    expected.hour = restored.hour;
    EXPECT_EQ(restored, expected);
}

TEST(SettingsText, HoldsTheIdentityAndTheUsersAsComments) {
    const UsmConfiguration users = Users();
    const auto settings = SettingsOf(BackupText(kCard, Record(), &users));
    EXPECT_EQ(settings.at("# mac-address"), "00:C0:B7:33:64:02");
    EXPECT_EQ(settings.at("# version"), "2.1");
    EXPECT_EQ(settings.at("# snmpv3-context"), "public");
    EXPECT_EQ(settings.at("# snmpv3-user-0"), "admin authNoPriv");
    EXPECT_EQ(settings.at("# snmpv3-user-3"), "ops authPriv");
    EXPECT_EQ(settings.count("# snmpv3-user-1"), 0u);  // an empty row is no user
    EXPECT_EQ(settings.at("contact"), "ops@example.net");
    EXPECT_EQ(SettingsOf(BackupText(kCard, Record(), nullptr)).count("# snmpv3-context"), 0u);
}

// A card's text can hold anything: it never makes a line of its own in the file.
TEST(SettingsText, AHostileValueCannotAddASetting) {
    DeviceConfiguration record = Record();
    record.systemLocation = "x\nhttp-port=1";
    record.systemContact = " padded ";
    CardIdentity card = kCard;
    card.hostName = "evil\nhttp-port=2";
    const std::string text = BackupText(card, record, nullptr);
    const auto settings = SettingsOf(text);
    EXPECT_EQ(settings.at("http-port"), "80") << text;
    EXPECT_EQ(settings.count("location"), 0u);
    EXPECT_EQ(settings.count("contact"), 0u);
    EXPECT_NE(text.find("# location is not written here"), std::string::npos);
}

// A control byte is one no card keeps (a NUL ends its text; \v and \f at an end are trimmed
// when it is read back): config set refuses it, from a file as from its arguments, and a
// backup never writes it as a setting, so that what is written and what is read agree.
TEST(SettingsText, AControlByteIsRefusedAlikeWhereverItComesFrom) {
    using namespace std::string_literals;
    for (const std::string& value : {"a\0b"s, "ab\v"s, "\fab"s, "a\x7F"s, "a\tb"s, "a\x1B[2J"s}) {
        SCOPED_TRACE(::testing::PrintToString(value));
        DeviceConfiguration record = Record();
        const auto error =
            ApplyFieldChanges({{"contact", value}}, GatesFor("2.1", "NMC-3"), record);
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find("control character"), std::string::npos) << *error;
        EXPECT_EQ(record, Record());
        record.systemContact = value;
        const std::string text = BackupText(kCard, record, nullptr);
        EXPECT_EQ(SettingsOf(text).count("contact"), 0u) << text;
        EXPECT_EQ(
            std::count_if(text.begin(), text.end(),
                          [](char c) { return c != '\n' && static_cast<unsigned char>(c) < 0x20; }),
            0)
            << text;
    }
    // A --from line loses its blanks at an end, and no other byte.
    EXPECT_EQ(TrimmedLines(" contact=ab\v \r\nlocation=x\t\n"),
              (std::vector<std::string>{"contact=ab\v", "location=x", ""}));
}

TEST(SettingsText, ChangesNameOnlyWhatDiffers) {
    const UsmConfiguration users = Users();
    const std::string before = BackupText(kCard, Record(), &users);
    DeviceConfiguration moved = Record();
    moved.systemContact = "noc@example.net";
    moved.hour = 14;  // the clock is not a setting
    UsmConfiguration more = users;
    more.userNames[4] = "guest";
    const auto changes = SettingsChanges(before, BackupText(kCard, moved, &more));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], (operations::Change{"contact", "ops@example.net", "noc@example.net"}));
    EXPECT_EQ(changes[1], (operations::Change{"snmpv3-user-4", "", "guest noAuthNoPriv"}));
    EXPECT_TRUE(SettingsChanges(before, before).empty());
}

TEST(SettingsText, FilesAreNamedByMacAddressOnly) {
    EXPECT_EQ(BackupFileName("00:c0:b7:33:64:02"), "00-C0-B7-33-64-02.conf");
    EXPECT_EQ(BackupFileName("00-C0-B7-33-64-02"), "00-C0-B7-33-64-02.conf");
    for (const char* hostile : {"", "../../etc/passwd", "00:C0:B7:33:64", "00:C0:B7:33:64:02/x"}) {
        EXPECT_EQ(BackupFileName(hostile), "") << hostile;
    }
}

}  // namespace
}  // namespace parvolink::fleet
