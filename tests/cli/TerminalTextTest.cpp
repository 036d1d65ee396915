// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/cli/TerminalText.h"

namespace parvolink::cli {
namespace {

TEST(TerminalText, LatinOneBecomesUtf8AndControlsAreShown) {
    const struct {
        std::string card;
        std::string utf8;
        std::string terminal;
    } cases[] = {
        {"B\xFCro", "B\xC3\xBCro", "B\xC3\xBCro"},
        {"\x1b]0;x\x07", "\x1b]0;x\x07", "\\x1B]0;x\\x07"},
        {"a\nb\tc\x7f", "a\nb\tc\x7f", "a\\x0Ab\\x09c\\x7F"},
        {"\x9b"
         "2J",
         "\xC2\x9B"
         "2J",
         "\\x9B2J"},  // the one-byte CSI of C1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8FromLatin1(c.card), c.utf8);
        EXPECT_EQ(ForTerminal(c.card), c.terminal);
    }
}

// Lines of the program's own carry what users wrote (a file's line, an argument): UTF-8 stays
// readable, while controls, C1 controls in either form and bytes that are not UTF-8 are shown.
TEST(TerminalText, ALineKeepsUtf8AndShowsTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"line 2: \x1b[31mfoo", "line 2: \\x1B[31mfoo"},
        {"\xC2\x9B"
         "2J \x9b",
         "\\xC2\\x9B2J \\x9B"},
        {"caf\xE9 \xED\xA0\x80 \xC0\xAF \xF4\x90\x80\x80",
         "caf\\xE9 \\xED\\xA0\\x80 \\xC0\\xAF \\xF4\\x90\\x80\\x80"},
        {"cut \xE2\x82", "cut \\xE2\\x82"},
    };
    for (const auto& [line, shown] : cases) {
        EXPECT_EQ(TerminalLine(line), shown);
    }
}

}  // namespace
}  // namespace parvolink::cli
