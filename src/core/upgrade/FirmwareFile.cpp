// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/upgrade/FirmwareFile.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "base/TextNumbers.h"

namespace parvolink {

std::string DescribeFirmware(std::string_view bytes) {
    using namespace firmware;
    // The version field lies well past the name field, so one check of where the version ends
    // covers both fields. A file must hold at least 16393 bytes: one of 16392 lacks the version's
    // last byte.
    if (bytes.size() < kVersionOffset + kVersionLength) {
        return std::string(kNotCorrect);  // too short to hold both fields
    }
    const std::string_view name = bytes.substr(kNameOffset, kNameLength);
    const std::string_view version = bytes.substr(kVersionOffset, kVersionLength);
    // Each byte is compared as a value from 0 to 255, so a byte at 0x80 or above fails the test
    // like any other byte outside the range.
    const auto printable = [](char c) { return IsPrintable(static_cast<unsigned char>(c)); };
    if (!std::all_of(name.begin(), name.end(), printable) ||
        !std::all_of(version.begin(), version.end(), printable)) {
        return std::string(kNotCorrect);
    }
    // 20 name bytes, 9 separator bytes and 5 version bytes give the 34 characters of
    // kDescriptionLength.
    return std::string(name) + std::string(kVersionSeparator) + std::string(version);
}

std::string describeFirmwareFile(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    // Only as far as the last field: nothing past it is read.
    std::string head(firmware::kVersionOffset + firmware::kVersionLength, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // gcount is how many bytes were really read. A short file leaves head short, so
    // DescribeFirmware's size check rejects it rather than reading the zero padding as field
    // bytes.
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return DescribeFirmware(head);
}

std::string VersionOfDescription(std::string_view description) {
    if (description.size() < firmware::kVersionLength) {
        return {};
    }
    // The version is always the description's last five characters.
    std::string version(description.substr(description.size() - firmware::kVersionLength));
    // When all five are blanks, find_last_not_of gives npos, npos + 1 wraps to 0, and the whole
    // string is erased, leaving it empty.
    version.erase(version.find_last_not_of(' ') + 1);
    return version;
}

std::uint64_t FlashLimitBytes(std::string_view flashSize) {
    // Only the first 15 characters are parsed, which keeps the product below 64 bits. For "256K":
    // 256 × 1024 = 262144.
    const std::int64_t kib = ParseLeadingInteger(flashSize.substr(0, firmware::kFlashSizeDigits));
    if (kib <= 0) {
        return 0;  // no flash size, or a negative one: nothing but an empty file fits
    }
    return static_cast<std::uint64_t>(kib) * 1024;
}

std::optional<std::uint64_t> FirmwareFileSize(const std::filesystem::path& path) {
    std::error_code ec;
    // A file that exists but cannot be opened counts as having no size.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) ||
        !std::ifstream(path, std::ios::binary)) {
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size);
}

bool TooLargeToServe(const std::filesystem::path& path) {
    const std::optional<std::uint64_t> size = FirmwareFileSize(path);
    // A file with no size is never too large, so this check alone does not reject it.
    return size && *size > firmware::kLargestServable;
}

bool checkFlashSize(const std::filesystem::path& path, std::string_view flashSize) {
    const std::optional<std::uint64_t> size = FirmwareFileSize(path);
    // An empty file fits a limit of 0.
    return size && *size <= FlashLimitBytes(flashSize);
}

}  // namespace parvolink
