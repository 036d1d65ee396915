// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/devices/SettingsFile.h"

#include <fstream>
#include <system_error>

#include "base/WholeFile.h"

namespace parvolink {
namespace {

// Lines are written with CRLF; TakeLine also reads lines ending in a bare LF.
constexpr std::string_view kLineEnd = "\r\n";

// Takes one line off text: without its LF and the CRs before it, and ending at a NUL.
std::string TakeLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without an LF the rest of text is the line and text is left empty, so a later call returns
    // an empty string.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The NUL cut comes after the line split, so bytes after a NUL are dropped only from this
    // line.
    line = line.substr(0, line.find('\0'));
    while (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return std::string(line);
}

bool HasLineBreak(std::string_view value) {
    return value.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::filesystem::path SettingsFilePath(const std::filesystem::path& directory) {
    return directory / kSettingsFileName;
}

std::optional<FirmwareSettings> ReadSettings(const std::filesystem::path& directory) {
    const std::filesystem::path path = SettingsFilePath(directory);
    std::error_code ec;
    // A missing path, a directory, or an error checking it all give nothing; the error_code form
    // keeps this from throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // At most kLongestSettingsFile bytes are read; a longer file is cut without error.
    std::string contents(kLongestSettingsFile, '\0');
    in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    // gcount is the number of bytes actually read, so a short file shrinks contents to its own
    // length.
    contents.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    std::string_view text = contents;
    FirmwareSettings settings;
    settings.firmwarePath = TakeLine(text);
    // A file with only one line gives an empty file name.
    settings.firmwareFileName = TakeLine(text);
    return settings;
}

bool WriteSettings(const std::filesystem::path& directory, const FirmwareSettings& settings) {
    // A line break inside a value would shift the lines when read back, so such settings are
    // refused.
    if (HasLineBreak(settings.firmwarePath) || HasLineBreak(settings.firmwareFileName)) {
        return false;
    }
    const std::string text = settings.firmwarePath + std::string(kLineEnd) +
                             settings.firmwareFileName + std::string(kLineEnd);
    // WriteWholeFile's result is negated here, so a false from it counts as success.
    return !WriteWholeFile(SettingsFilePath(directory).string(), text);
}

}  // namespace parvolink
