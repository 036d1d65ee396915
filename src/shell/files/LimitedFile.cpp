// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/files/LimitedFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace parvolink {
namespace {

std::atomic<int> interruption{-1};

LimitedFileFault Check(const struct stat& status, const LimitedFileRules& rules) {
    const bool stream = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    if (!S_ISREG(status.st_mode) && (rules.regularOnly || !stream)) {
        return LimitedFileFault::NotAFile;
    }
    if (S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) > rules.limit) {
        return LimitedFileFault::TooLarge;
    }
    if (rules.ownerOnly && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return LimitedFileFault::OpenToOthers;
    }
    return LimitedFileFault::None;
}

}  // namespace

void SetReadInterruption(int descriptor) {
    interruption = descriptor;
}

bool WaitForInput(int descriptor) {
    pollfd watched[2] = {{descriptor, POLLIN, 0}, {interruption, POLLIN, 0}};
    while (true) {
        // A negative descriptor is not watched: without a signal pipe this is a plain wait.
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;  // the handler has written to its pipe: the next poll sees it
            }
            return true;  // the read that follows reports the fault
        }
        if (watched[1].revents != 0) {
            return false;
        }
        if (watched[0].revents != 0) {
            return true;
        }
    }
}

LimitedFileFault ReadLimitedFile(const std::string& path, const LimitedFileRules& rules,
                                 std::string& bytes) {
    bytes.clear();
    // Opened without waiting for a pipe's writer; a pipe is then waited for below, where a
    // signal ends the wait.
    const int descriptor =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (rules.noLink ? O_NOFOLLOW : 0));
    if (descriptor < 0) {
        return rules.noLink && errno == ELOOP ? LimitedFileFault::NotAFile
                                              : LimitedFileFault::Unreadable;
    }
    struct stat status {};
    LimitedFileFault fault =
        ::fstat(descriptor, &status) != 0 ? LimitedFileFault::NotAFile : Check(status, rules);
    const bool stream = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    if (fault == LimitedFileFault::None) {
        // Read to its end: one read may return less than the whole file.
        char buffer[4096];
        ssize_t got = 0;
        while (bytes.size() <= rules.limit) {
            if (stream && !WaitForInput(descriptor)) {
                fault = LimitedFileFault::Interrupted;
                break;
            }
            got = ::read(descriptor, buffer, sizeof buffer);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        if (fault == LimitedFileFault::None) {
            fault = got < 0                      ? LimitedFileFault::Unreadable
                    : bytes.size() > rules.limit ? LimitedFileFault::TooLarge
                                                 : LimitedFileFault::None;
        }
    }
    ::close(descriptor);
    if (fault != LimitedFileFault::None) {
        bytes.clear();
    }
    return fault;
}

}  // namespace parvolink
