// SPDX-License-Identifier: GPL-3.0-or-later
// Passwords read from files: by the accounts file's rule, and kept out of core dumps once read.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include "app/cli/ExitCodes.h"
#include "app/cli/Secrets.h"
#include "support/TempDir.h"

namespace parvolink::cli {
namespace {

TEST(Secrets, AFileOthersMayReadIsRefusedAsTheAccountsFileIs) {
    testing::TempDir dir;
    const struct {
        const char* name;
        mode_t mode;
        bool othersMayRead;  // a community file
        bool read;
    } cases[] = {
        {"password 0644", 0644, false, false},
        {"password 0640", 0640, false, false},
        {"password 0600", 0600, false, true},
        {"community 0644", 0644, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.Write("secret", "S3cr3t-P\nsecond line\n");
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        std::string error;
        int code = 0;
        const auto secret = ReadSecret(
            {"password", file.string(), "--password-file", "", "", c.othersMayRead}, error, code);
        EXPECT_EQ(secret.has_value(), c.read) << error;
        if (c.read) {
            EXPECT_EQ(*secret, "S3cr3t-P");
        } else {
            EXPECT_EQ(code, exitcode::kBadInput);
            EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
            EXPECT_EQ(error.find("S3cr3t"), std::string::npos) << error;
        }
    }
    // A secret was read: this process no longer makes core dumps.
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
}

}  // namespace
}  // namespace parvolink::cli
