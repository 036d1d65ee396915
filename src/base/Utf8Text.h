// SPDX-License-Identifier: GPL-3.0-or-later
// Texts that must be UTF-8 (Prometheus's labels, JSON) meet bytes of every kind: a user's file,
// a card's Latin-1. Valid UTF-8 is kept; any other byte is taken as Latin-1, as the cards'
// texts are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace parvolink {

// The length of the UTF-8 sequence text begins with (its shortest form, no surrogate, at most
// U+10FFFF); 0 when it does not begin with one. An ASCII byte is a sequence of 1.
std::size_t Utf8SequenceLength(std::string_view text);

// text as UTF-8: its UTF-8 sequences kept, every other byte read as Latin-1.
std::string Utf8OrLatin1(std::string_view text);

// A control byte (below 0x20, or DEL), which no card keeps in a text and no line carries.
inline bool IsControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Latin-1 text (a card's) as UTF-8.
std::string Utf8FromLatin1(std::string_view text);

}  // namespace parvolink
