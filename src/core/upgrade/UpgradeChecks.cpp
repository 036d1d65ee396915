// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/upgrade/UpgradeChecks.h"

#include "base/DottedAddress.h"
#include "core/upgrade/FirmwareFile.h"

namespace parvolink {

std::optional<Message> CheckUpgradeNow(std::string_view filePath,
                                       std::optional<std::uint64_t> fileSize,
                                       const DeviceEntry* selected) {
    // Each check returns on its first failure, so with no file and no card selected the user sees
    // kNoFile, never kNoDevice.
    if (filePath.empty()) {
        return upgrade::kNoFile;
    }
    if (TooLargeToServe(std::filesystem::path(filePath))) {
        return upgrade::kFileTooLarge;
    }
    if (selected == nullptr) {
        return upgrade::kNoDevice;
    }
    // A file that cannot be read never fits, however large the flash.
    if (!fileSize || *fileSize > FlashLimitBytes(selected->flashSize)) {
        return upgrade::kFlashMismatch;
    }
    // The parsed address is discarded; only whether the string parses as a dotted quad matters
    // here.
    if (Ipv4Address card{}; !ParseDottedAddress(selected->ipAddress, card)) {
        return upgrade::kNotAnAddress;
    }
    return std::nullopt;
}

bool RememberedFirmwareServable(const FirmwareSettings& remembered) {
    const std::filesystem::path path(remembered.firmwarePath);
    // The error_code overload keeps is_regular_file from throwing: a path it cannot stat reads as
    // false and refuses the file.
    std::error_code ec;
    if (path.empty() || path.filename() != remembered.firmwareFileName ||
        !std::filesystem::is_regular_file(path, ec) || TooLargeToServe(path)) {
        return false;
    }
    // Both an empty description and kNotCorrect refuse the file.
    const std::string description = describeFirmwareFile(path);
    return !description.empty() && description != firmware::kNotCorrect;
}

}  // namespace parvolink
