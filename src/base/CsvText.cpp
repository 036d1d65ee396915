// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/CsvText.h"

namespace parvolink {

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        if (i > 0) {
            line += ',';
        }
        if (field.find_first_of(",\"\r\n") == std::string::npos) {
            line += field;
            continue;
        }
        line += '"';
        for (const char c : field) {
            line += c;
            if (c == '"') {
                line += '"';
            }
        }
        line += '"';
    }
    line += '\n';
    return line;
}

namespace {

// A number alone ("-3.5", "+4"), which a spreadsheet reads as the number it is: no formula.
bool PlainNumber(std::string_view text) {
    std::size_t at = !text.empty() && (text.front() == '-' || text.front() == '+') ? 1 : 0;
    const auto digits = [&text, &at] {
        const std::size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        return at > from;
    };
    if (!digits()) {
        return false;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits()) {
            return false;
        }
    }
    return at == text.size();
}

}  // namespace

std::string SpreadsheetSafe(std::string_view text) {
    // A tab or a carriage return first is read past by spreadsheets, which then see the
    // formula behind it.
    constexpr std::string_view kFormulaStarts("=+-@\t\r", 6);
    if (!text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos &&
        !PlainNumber(text)) {
        std::string safe(1, '\'');
        safe.append(text);
        return safe;
    }
    return std::string(text);
}

}  // namespace parvolink
