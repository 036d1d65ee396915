// SPDX-License-Identifier: GPL-3.0-or-later
// Texts from cards are 8-bit Latin-1 and come from the network: what reaches a terminal or a
// UTF-8 file is converted, and on a terminal control characters are shown, not obeyed.
#pragma once

#include <string>
#include <string_view>

#include "base/Utf8Text.h"

namespace parvolink::cli {

// A card's text for a terminal, as UTF-8: control characters (C0, DEL and C1: escape
// sequences, line breaks) become "\xNN", so a card's text can neither break a table nor
// command the terminal.
std::string ForTerminal(std::string_view text);

// A line of the program's own for standard error, with what a user's arguments or files put
// in it (UTF-8, or bytes of any kind): UTF-8 is kept, while control characters (C0, DEL, C1)
// and bytes that are not UTF-8 become "\xNN".
std::string TerminalLine(std::string_view text);

}  // namespace parvolink::cli
