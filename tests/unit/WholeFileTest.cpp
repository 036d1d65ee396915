// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/WholeFile.h"
#include "support/FullDisk.h"
#include "support/TempDir.h"

namespace parvolink {
namespace {

using testing::FullDisk;
using testing::TempDir;

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

std::size_t EntriesIn(const std::filesystem::path& directory) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory),
                                                  std::filesystem::directory_iterator()));
}

// The file is replaced, its permissions kept; a link is followed to its file and stays a link;
// nothing is left beside them.
TEST(WholeFileTest, ReplacesTheFileItNamesAndKeepsItsPermissions) {
    TempDir dir;
    const auto file = dir.Write("ups.prom", "old\n");
    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(WriteWholeFile(file.string(), "new\n"), std::nullopt);
    EXPECT_EQ(dir.Read("ups.prom"), "new\n");
    EXPECT_EQ(ModeOf(file), 0644u);

    std::filesystem::create_symlink(file, dir.path() / "link.prom");
    EXPECT_EQ(WriteWholeFile((dir.path() / "link.prom").string(), "through the link\n"),
              std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.prom"));
    EXPECT_EQ(dir.Read("ups.prom"), "through the link\n");

    const mode_t mask = ::umask(022);
    EXPECT_EQ(WriteWholeFile((dir.path() / "fresh.csv").string(), ""), std::nullopt);
    ::umask(mask);
    EXPECT_EQ(ModeOf(dir.path() / "fresh.csv"), 0644u);
    EXPECT_EQ(EntriesIn(dir.path()), 3u);
}

// What cannot be written says why, and changes nothing: a missing directory, a pipe or device
// (never renamed over), a full disk.
TEST(WholeFileTest, AFailureLeavesTheOldFileAndSaysWhy) {
    TempDir dir;
    EXPECT_EQ(WriteWholeFile((dir.path() / "gone" / "x").string(), "x"),
              "No such file or directory");
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(WriteWholeFile((dir.path() / "pipe").string(), "x"), "it is not a regular file");
    EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "pipe"));
    EXPECT_EQ(EntriesIn(dir.path()), 1u);

    FullDisk disk;
    if (!disk.ready()) {
        GTEST_SKIP() << "a full disk needs root";
    }
    const auto old = disk.path() / "ups.prom";
    const std::string before(3000, 'o');
    ASSERT_EQ(WriteWholeFile(old.string(), before), std::nullopt);
    disk.Fill();
    // Smaller than a page and larger: a cut write and a write refused at once.
    for (const std::size_t size : {std::size_t{100}, std::size_t{20000}}) {
        EXPECT_EQ(WriteWholeFile(old.string(), std::string(size, 'n')), "No space left on device");
        std::ifstream in(old, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
        EXPECT_EQ(EntriesIn(disk.path()), 2u);  // the old file and the filler
    }
}

}  // namespace
}  // namespace parvolink
