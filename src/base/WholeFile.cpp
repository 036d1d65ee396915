// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace parvolink {
namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

// The file a path names, through any link: the link itself stays.
std::string Target(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        return path;
    }
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside target, under a name no other writer takes at the same time.
int CreateBeside(const std::string& target, std::string& temporary) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = target + "." + std::to_string(random()) + ".tmp";
        const int descriptor =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    return -1;
}

// Every byte, however the kernel splits the writes and whatever signal comes meanwhile.
bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::optional<std::string> WriteWholeFile(const std::string& path, std::string_view bytes,
                                          AtLink link) {
    struct stat own {};
    if (link == AtLink::Refuse && ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
        return "it is a symbolic link";
    }
    const std::string target = link == AtLink::Follow ? Target(path) : path;
    struct stat old {};
    const bool replaces = ::stat(target.c_str(), &old) == 0;
    if (replaces && !S_ISREG(old.st_mode)) {
        return "it is not a regular file";  // a device or a pipe is never renamed over
    }
    std::string temporary;
    const int descriptor = CreateBeside(target, temporary);
    if (descriptor < 0) {
        return Reason(errno);
    }
    bool written = !replaces || ::fchmod(descriptor, old.st_mode & 07777) == 0;
    // A full disk shows at the write, at the flush or at the close: each is checked.
    written = written && WriteAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    int error = errno;
    if (::close(descriptor) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return Reason(error);
    }
    // The rename itself lasts once the directory that holds it is on the disk.
    const int directory = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        static_cast<void>(::fsync(directory));
        ::close(directory);
    }
    return std::nullopt;
}

}  // namespace parvolink
