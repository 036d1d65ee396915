// SPDX-License-Identifier: GPL-3.0-or-later
// How the TFTP server reads the file it serves: a reader per file, read at an offset for every
// block sent. The file is read whole, once, when it is opened (a firmware file is at most
// 32 MiB), so that every card gets exactly the bytes that were checked; the reader says when
// the file on disk is no longer those bytes. The server holds no descriptor itself, so tests
// can give it a file that fails to read half way or changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct stat;

namespace parvolink {

class FirmwareReader {
public:
    virtual ~FirmwareReader() = default;
    // The file's size when it was opened.
    virtual std::uint64_t size() const = 0;
    // Up to buffer.size() bytes from offset: fewer only at the end of the file. Nothing when
    // the read fails.
    virtual std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) = 0;
    // True when the file on disk is no longer what was read: written to, cut, replaced or
    // removed since.
    virtual bool Changed() const { return false; }
};

// A firmware file as it was read, whole: its bytes, and the marks (inode, size, times) that
// tell whether the file at its path is still it. Immutable; shared by every reader of it.
class FirmwareImage {
public:
    // Reads the regular file at path whole; nothing when it cannot be opened or read, is not
    // a regular file, is larger than limit, or changed while it was read. error, when given,
    // is set to the system's errno (EMFILE: out of descriptors) or 0 for the other faults.
    static std::shared_ptr<const FirmwareImage> Load(const std::filesystem::path& path,
                                                     std::uint64_t limit, int* error = nullptr);

    const std::filesystem::path& path() const { return path_; }
    const std::string& bytes() const { return bytes_; }
    bool Changed() const;

private:
    struct Marks {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified = 0;  // nanoseconds
        std::int64_t changed = 0;   // the inode's change time, nanoseconds
        bool operator==(const Marks&) const = default;
    };
    static std::optional<Marks> MarksOf(int descriptor);
    static std::optional<Marks> MarksOf(const struct stat& status);

    std::filesystem::path path_;
    std::string bytes_;
    Marks marks_;
};

// A reader of an image already read.
std::unique_ptr<FirmwareReader> ReaderOf(std::shared_ptr<const FirmwareImage> image);

// Opens the file at path for serving; null when it cannot be opened or is not a regular file.
using FirmwareOpener =
    std::function<std::unique_ptr<FirmwareReader>(const std::filesystem::path& path)>;

// The file system's: the file read whole (at most the largest size TFTP serves) into an image.
std::unique_ptr<FirmwareReader> OpenFirmwareFile(const std::filesystem::path& path);

}  // namespace parvolink
