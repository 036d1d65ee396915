// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/config/ConfigurationFields.h"
#include "core/operations/ConfigurationWrite.h"

namespace parvolink::fleet {
namespace {

// Only the first '=' splits the name from the value, so "sntp-server-1=a=b" keeps "a=b" whole, and
// "contact=" is a valid change to an empty value.
TEST(ConfigurationFields, NamesAreCheckedBeforeAnyCardIsAsked) {
    std::string error;
    const auto change = ParseFieldChange("sntp-server-1=a=b", error);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->name, "sntp-server-1");
    EXPECT_EQ(change->value, "a=b");
    EXPECT_TRUE(ParseFieldChange("contact=", error));
    // Text without any '=' is refused, and the reason is written into error.
    EXPECT_FALSE(ParseFieldChange("contact", error));
    EXPECT_EQ(error, "\"contact\" is not NAME=VALUE");
    // "hostname" is refused even though "host-name" is known. The check only needs the message to
    // begin with the listed prefix of known names, so more names may follow it.
    EXPECT_FALSE(ParseFieldChange("hostname=x", error));
    EXPECT_EQ(error.rfind("unknown field \"hostname\" (known: contact, host-name, ", 0), 0u);
}

TEST(ConfigurationFields, AccessFollowsTheCard) {
    DeviceConfiguration record;
    record.userLimitationPresent = true;
    record.userLimitation = 0b010001;  // administrator and read-only user from anywhere
    // Keeps only the access-* fields, as "name=value", so the comparisons below ignore every other
    // field that the record reads out as.
    const auto names = [](const std::vector<NamedValue>& values) {
        std::vector<std::string> n;
        for (const NamedValue& v : values) {
            if (v.name.rfind("access-", 0) == 0) {
                n.push_back(v.name + "=" + v.value);
            }
        }
        return n;
    };
    EXPECT_EQ(names(ReadConfigurationFields(record, GatesFor("2.1", "NMC"))),
              (std::vector<std::string>{"access-administrator=any", "access-device-manager=lan",
                                        "access-read-only=any"}));
    // With the Projector gates the access-read-only field is not read at all, and writing it is
    // refused with a message naming the field rather than being dropped silently.
    EXPECT_EQ(names(ReadConfigurationFields(record, GatesFor("2.1", "Projector"))),
              (std::vector<std::string>{"access-administrator=any", "access-device-manager=lan"}));
    DeviceConfiguration projector = record;
    EXPECT_EQ(
        ApplyFieldChanges({{"access-read-only", "lan"}}, GatesFor("2.1", "Projector"), projector),
        "access-read-only: this card has no such setting");
    // Once userLimitationPresent is false, no access field is read out at all, whatever the
    // userLimitation bits still hold.
    record.userLimitationPresent = false;
    EXPECT_TRUE(names(ReadConfigurationFields(record, GatesFor("2.1", "NMC"))).empty());
}

TEST(ConfigurationFields, WhatIsReadCanBeWrittenBackUnchanged) {
    // Several fields are moved away from the neutral values, so a round trip that lost or
    // reformatted any of them would leave written different from record.
    DeviceConfiguration record = operations::NeutralConfiguration();
    record.netbiosName = "ups-7";
    record.ipAddr = {10, 0, 0, 7};
    record.httpPort = 8080;
    record.timeZoneIndex = 14;
    record.month = 12;
    record.day = 10;
    record.hour = 9;
    const DialogGates gates = GatesFor("2.1", "NMC");
    std::vector<FieldChange> all;
    for (const NamedValue& v : ReadConfigurationFields(record, gates)) {
        all.push_back({v.name, v.value});
    }
    DeviceConfiguration written = record;
    // nullopt means every change was accepted. The record must then compare equal to the one it
    // started from.
    EXPECT_EQ(ApplyFieldChanges(all, gates, written), std::nullopt);
    EXPECT_EQ(written, record);
}

}  // namespace
}  // namespace parvolink::fleet
