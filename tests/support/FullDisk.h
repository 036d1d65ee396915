// SPDX-License-Identifier: GPL-3.0-or-later
// A directory on a disk with no room left: a small tmpfs, filled, in a mount namespace of the
// test process's own (so nothing outside sees it, and it goes with the process). Needs root;
// a test skips without it.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempDir.h"

namespace parvolink::testing {

class FullDisk {
public:
    // ready() says whether the disk could be made; path() is its directory.
    FullDisk() {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
            return;
        }
        mounted_ = true;
    }
    ~FullDisk() {
        if (mounted_) {
            ::umount2(dir_.path().c_str(), MNT_DETACH);
        }
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool ready() const { return mounted_; }
    const std::filesystem::path& path() const { return dir_.path(); }

    // Fills what room is left with a file of its own.
    void Fill() const {
        std::ofstream filler(dir_.path() / "filler", std::ios::binary);
        const std::string block(4096, '\0');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }

private:
    TempDir dir_;
    bool mounted_ = false;
};

}  // namespace parvolink::testing
