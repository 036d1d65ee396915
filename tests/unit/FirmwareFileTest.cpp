// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "core/upgrade/FirmwareFile.h"
#include "core/upgrade/UpgradeChecks.h"
#include "support/TempDir.h"

namespace parvolink {
namespace {

using namespace std::string_literals;
using testing::TempDir;

// A firmware image whose two fields hold name and version, cut to size bytes.
std::string Image(std::string_view name, std::string_view version, std::size_t size = 20000) {
    // The image is always built at 20000 bytes of 0xEE, so every byte outside the two fields is
    // non-text. The final resize then cuts it short, or pads it with NUL bytes.
    std::string bytes(20000, '\xEE');
    // replace with a count of name.size() overwrites in place and keeps the length.
    bytes.replace(firmware::kNameOffset, name.size(), name);
    bytes.replace(firmware::kVersionOffset, version.size(), version);
    bytes.resize(size);
    return bytes;
}

struct DescribeCase {
    std::string name;
    std::string bytes;
    std::string expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const DescribeCase& c, std::ostream* os) {
    *os << c.name;
}

class Describe : public ::testing::TestWithParam<DescribeCase> {};

// Writes the case's bytes to a temporary file, so describeFirmwareFile reads them from disk as it
// would a chosen file.
TEST_P(Describe, GivesTheBoxText) {
    TempDir dir;
    const auto file = dir.Write("fw.bin", GetParam().bytes);
    EXPECT_EQ(describeFirmwareFile(file), GetParam().expected);
}

// A std::string copy, so the table can compare against it and build expected texts with it.
const std::string kNotCorrect(firmware::kNotCorrect);
// Exactly 20 characters. With " Version " and a five-character version this makes the 34-character
// description checked below.
const std::string kName20 = "NMC-FIRMWARE-2000yyy";

// The lambda names each instance after its case, so failures read "Correct" or "OneByteShort"
// instead of an index. A 16393-byte image still holds all of "1.2.3". Cut to 16392 bytes, the
// five-character version field is incomplete and the file is refused.
INSTANTIATE_TEST_SUITE_P(
    Files, Describe,
    ::testing::Values(DescribeCase{"Correct", Image(kName20, "1.2.3"), kName20 + " Version 1.2.3"},
                      DescribeCase{"TrailingSpacesKept", Image("ABCDEFGHIJKLMNOP    ", "01.02"),
                                   "ABCDEFGHIJKLMNOP     Version 01.02"},
                      DescribeCase{"ZInName", Image("NMC-FIRMWARE-2000yyz", "1.2.3"), kNotCorrect},
                      DescribeCase{"HighByteInVersion",
                                   Image(kName20,
                                         "1.2\x80"
                                         "3"),
                                   kNotCorrect},
                      DescribeCase{"NulInName", Image("NMC\0FIRMWARE-2000yyy"s, "1.2.3"),
                                   kNotCorrect},
                      DescribeCase{"ControlInVersion", Image(kName20, "1.2.\t"), kNotCorrect},
                      DescribeCase{"ExactlyLongEnough", Image(kName20, "1.2.3", 16393),
                                   kName20 + " Version 1.2.3"},
                      DescribeCase{"OneByteShort", Image(kName20, "1.2.", 16392), kNotCorrect},
                      DescribeCase{"NameOnly", Image(kName20, "", 100), kNotCorrect},
                      DescribeCase{"ShorterThanName", std::string(45, 'A'), kNotCorrect},
                      DescribeCase{"Empty", "", kNotCorrect}),
    [](const auto& testCase) { return testCase.param.name; });

// With no readable file there is no text at all, not kNotCorrect. This covers an empty path, a
// missing file and a directory alike.
TEST(DescribeFirmwareFile, NoTextWithoutAReadableFile) {
    TempDir dir;
    EXPECT_EQ(describeFirmwareFile(""), "");
    EXPECT_EQ(describeFirmwareFile(dir.path() / "missing.bin"), "");
    EXPECT_EQ(describeFirmwareFile(dir.path()), "");  // a folder is not a file
}

// 20 name characters, plus 9 for " Version ", plus 5 version characters, gives 34. The length is
// fixed whatever the version reads.
TEST(DescribeFirmwareFile, DescriptionIsAlways34Characters) {
    TempDir dir;
    const auto file = dir.Write("fw.bin", Image(kName20, "9.9.9"));
    EXPECT_EQ(describeFirmwareFile(file).size(), firmware::kDescriptionLength);
}

// The number is multiplied by 1024 whether or not a K follows. Worked examples: "256K" gives 256 *
// 1024 = 262144, and "4194303K" gives 4294966272. Reading stops at the first non-digit, so
// "12\x80" gives 12 * 1024. Leading blanks and a plus sign are skipped, and at most 15 characters
// are read.
TEST(FlashLimitBytes, ReadsTheLeadingNumber) {
    const std::pair<std::string, std::uint64_t> cases[] = {
        {"256K", 262144u},
        {"512K", 524288u},
        {"", 0u},
        {"K", 0u},
        {"  +64K", 65536u},
        {"-1K", 0u},                                // a negative size fits nothing
        {"000000000000001234567", 1024u},           // only 15 characters are read
        {"999999999999999", 1023999999999998976u},  // fifteen digits still fit
        {"4194303K", 4294966272u},
        {"12\x80"
         "3",
         12288u},
        {"\xFF\xFE", 0u},
    };
    for (const auto& [text, limit] : cases) {
        EXPECT_EQ(FlashLimitBytes(text), limit) << "text: " << text;
    }
}

// The limit is inclusive: 262144 bytes fit in "256K" and 262145 do not. An empty flash size is a
// limit of 0, so only an empty file fits it.
TEST(CheckFlashSize, ComparesFileSizeWithTheLimit) {
    TempDir dir;
    const auto exact = dir.Write("exact.bin", std::string(262144, 'x'));
    const auto over = dir.Write("over.bin", std::string(262145, 'x'));
    const auto empty = dir.Write("empty.bin", "");
    EXPECT_TRUE(checkFlashSize(exact, "256K"));
    EXPECT_FALSE(checkFlashSize(over, "256K"));
    EXPECT_TRUE(checkFlashSize(over, "512K"));
    EXPECT_FALSE(checkFlashSize(exact, ""));  // a hand-added row has no flash size
    EXPECT_TRUE(checkFlashSize(empty, ""));
}

// FirmwareFileSize gives nullopt for a removed file and for a directory. Such a size is never
// treated as 0, so even the largest limit refuses it.
TEST(CheckFlashSize, UnreadableFileNeverFits) {
    TempDir dir;
    const auto gone = dir.Write("gone.bin", "abc");
    std::filesystem::remove(gone);
    EXPECT_EQ(FirmwareFileSize(gone), std::nullopt);
    EXPECT_EQ(FirmwareFileSize(dir.path()), std::nullopt);
    // However large the flash: a file that cannot be read never fits.
    for (const char* flash : {"512K", "4194304K", "999999999999999"}) {
        EXPECT_FALSE(checkFlashSize(gone, flash)) << flash;
        EXPECT_FALSE(checkFlashSize(dir.path(), flash)) << flash;
        EXPECT_FALSE(checkFlashSize("", flash)) << flash;
    }
    // The same huge limit does accept a readable three-byte file, so the refusals above come from
    // the file and not the limit.
    EXPECT_TRUE(checkFlashSize(dir.Write("fits.bin", "abc"), "999999999999999"));
}

// Block numbers are 16 bits: a file of 65535 whole blocks or more could never be finished.
TEST(CheckUpgradeNow, RefusesFilesTooLargeForTftp) {
    // "999999K" is about 1 GB, far above the first two sizes, so any refusal of those comes from
    // the block count and not from the flash check.
    TempDir dir;
    const DeviceEntry card{.ipAddress = "198.51.100.7", .flashSize = "999999K"};
    const std::pair<std::uint64_t, std::optional<Message>> cases[] = {
        // 65534 whole blocks and a last one of 511 bytes: block 65535 ends the transfer.
        {65535ull * 512 - 1, std::nullopt},
        {65535ull * 512, upgrade::kFileTooLarge},
        {std::uint64_t{5} << 30, upgrade::kFileTooLarge},
    };
    for (const auto& [size, refusal] : cases) {
        const auto file = dir.Write("fw.bin", "");
        std::filesystem::resize_file(file, size);  // sparse: no disk is used
        EXPECT_EQ(CheckUpgradeNow(file.string(), size, &card), refusal) << size;
    }
}

}  // namespace
}  // namespace parvolink
