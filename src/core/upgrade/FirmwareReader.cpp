// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/upgrade/FirmwareReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/upgrade/FirmwareFile.h"

namespace parvolink {
namespace {

// Serves reads from the bytes already held in memory. The shared image outlives every reader of
// it.
class ImageReader : public FirmwareReader {
public:
    explicit ImageReader(std::shared_ptr<const FirmwareImage> image) : image_(std::move(image)) {}

    std::uint64_t size() const override { return image_->bytes().size(); }
    std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
        const std::string& bytes = image_->bytes();
        // Reading at or past the end gives 0 bytes rather than nothing: it is the end of the file,
        // not a failure. A file whose size is a whole number of blocks ends with such an empty
        // block.
        if (offset >= bytes.size()) {
            return 0;
        }
        // offset is below bytes.size() here, so the subtraction cannot wrap.
        const std::size_t got = std::min<std::size_t>(buffer.size(), bytes.size() - offset);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), got, buffer.begin());
        return got;
    }
    bool Changed() const override { return image_->Changed(); }

private:
    std::shared_ptr<const FirmwareImage> image_;
};

// Closes a descriptor on every way out.
struct Descriptor {
    int value;
    ~Descriptor() {
        // A failed open leaves -1, which is not closed.
        if (value >= 0) {
            ::close(value);
        }
    }
};

}  // namespace

std::optional<FirmwareImage::Marks> FirmwareImage::MarksOf(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return MarksOf(status);
}

std::optional<FirmwareImage::Marks> FirmwareImage::MarksOf(const struct stat& status) {
    // A directory, FIFO or device has no marks, so Load rejects it.
    if (!S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    const auto nanoseconds = [](const timespec& t) {
        // Whole seconds scaled to nanoseconds plus the rest: 2 s and 5 ns give 2000000005.
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return Marks{static_cast<std::uint64_t>(status.st_dev),
                 static_cast<std::uint64_t>(status.st_ino),
                 static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim),
                 nanoseconds(status.st_ctim)};
}

std::shared_ptr<const FirmwareImage> FirmwareImage::Load(const std::filesystem::path& path,
                                                         std::uint64_t limit, int* error) {
    if (error != nullptr) {
        *error = 0;
    }
    // Opening a pipe would wait for its writer: only a regular file is read.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.value < 0) {
        if (error != nullptr) {
            *error = errno;
        }
        return nullptr;
    }
    const std::optional<Marks> before = MarksOf(file.value);
    // Checked before the buffer is sized, so no file larger than limit is ever allocated. error
    // stays 0 in this case.
    if (!before || before->size > limit) {
        return nullptr;
    }
    auto image = std::make_shared<FirmwareImage>();
    image->path_ = path;
    image->bytes_.resize(before->size);
    std::size_t got = 0;
    while (got < image->bytes_.size()) {
        // pread reads at an explicit offset, so it never depends on the descriptor's position.
        const ssize_t read = ::pread(file.value, image->bytes_.data() + got,
                                     image->bytes_.size() - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 means the file is now shorter than fstat said.
        if (read <= 0) {
            if (read < 0 && error != nullptr) {
                *error = errno;
            }
            return nullptr;  // an error, or the file cut while it was read
        }
        got += static_cast<std::size_t>(read);
    }
    // Written to while it was read: what was read may be half the old file and half the new.
    if (MarksOf(file.value) != before) {
        return nullptr;
    }
    image->marks_ = *before;
    return image;
}

bool FirmwareImage::Changed() const {
    // By its path: a file replaced by another (a rename over it) is a change too.
    struct stat status {};
    // A path that is gone, or no longer a regular file, counts as changed.
    return ::stat(path_.c_str(), &status) != 0 || MarksOf(status) != marks_;
}

std::unique_ptr<FirmwareReader> ReaderOf(std::shared_ptr<const FirmwareImage> image) {
    return std::make_unique<ImageReader>(std::move(image));
}

std::unique_ptr<FirmwareReader> OpenFirmwareFile(const std::filesystem::path& path) {
    // No error is asked for, and a file larger than TFTP can serve is refused.
    auto image = FirmwareImage::Load(path, firmware::kLargestServable);
    return image ? ReaderOf(std::move(image)) : nullptr;
}

}  // namespace parvolink
