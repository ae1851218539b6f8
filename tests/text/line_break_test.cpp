// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The break of a long line as docs/identify-listing.md gives it: a blank,
// else a '/', '-' or ',', else after the last byte below 80h, else after
// the last whole Shift-JIS character: never inside a Shift-JIS character
// or a UTF-8 sequence.
#include "text/line_break.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeat(const std::string& piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

TEST(LineBreakTest, AtABlankAMarkOrTheLastCharacterThatFits) {
    const std::string x77 = Repeat("x", 77);
    struct Case {
        const char* what;
        std::string text;
        uint16_t room;
        uint16_t piece;
    } const cases[] = {
        {"the last blank within room + 1", "ab cd " + Repeat("x", 80), 79, 5},
        {"a blank right after the room", Repeat("x", 79) + " tail", 79, 79},
        {"after a slash", "ab/cd" + Repeat("x", 80), 79, 3},
        {"after the last of '/', '-' and ','", "a-b,c/d" + Repeat("x", 80), 79, 6},
        {"a mark as the first character is no place", "/" + Repeat("x", 80), 79, 79},
        {"after the room, in plain ASCII", Repeat("x", 90), 79, 79},
        {"a continuation line's room", Repeat("x", 60), 45, 45},
        // Shift-JIS: a lead byte (81h-9Fh, E0h-FCh) and the byte after it.
        {"a lead byte at the last column", Repeat("x", 78) + "\x88\x9F" "ab", 79, 78},
        {"a lead byte with an ASCII trail byte", Repeat("x", 78) + "\x95\x5C" "cd", 79, 78},
        {"a lead byte of the upper range", Repeat("x", 78) + "\xE0\x40" "ef", 79, 78},
        {"a character ending at the last column", x77 + "\x95\x5C" "\x95\x5C" "a", 79, 79},
        {"half-width katakana are one byte each", Repeat("x", 77) + "\xB1" "x" "\xB2" "x", 79, 79},
        // After the last byte below 80h: no character goes on past it.
        {"half-width katakana in a row", Repeat("x", 78) + "\xB1\xB2" "x", 79, 78},
        {"a two-byte UTF-8 sequence", Repeat("x", 78) + "\xC3\xBC" "yz", 79, 78},
        {"a three-byte UTF-8 sequence", Repeat("x", 77) + "\xE2\x82\xAC" "yz", 79, 77},
        {"a four-byte UTF-8 sequence", Repeat("x", 76) + "\xF0\x9F\x98\x80" "yz", 79, 76},
        {"two UTF-8 sequences", Repeat("x", 77) + "\xC2\xB2" "\xC2\xB2", 79, 77},
        {"two-byte characters after ASCII", Repeat("x", 75) + Repeat("\x88\x9F", 4), 79, 75},
        {"after the last ASCII byte, however early", "x" + Repeat("\x88\x9F", 30), 45, 1},
        // Else after the last whole Shift-JIS character.
        {"nothing but two-byte characters", Repeat("\x88\x9F", 30), 45, 44},
        {"nothing but two-byte characters, the room full", Repeat("\x88\x9F", 30), 46, 46},
        {"two-byte characters and katakana", "\xB1" + Repeat("\x88\x9F", 30), 45, 45},
    };
    for (const Case& c : cases) {
        ASSERT_GT(c.text.size(), c.room) << c.what;
        EXPECT_EQ(LineBreak(c.text.c_str(), c.room), c.piece) << c.what;
    }
}

TEST(LineBreakTest, LeadBytesAreThoseOfShiftJis) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        EXPECT_EQ(LineBreakRules::IsLeadByte(static_cast<uint8_t>(byte)), lead) << byte;
    }
}

// Any bytes: the piece is never empty and never longer than the room
// (a blank right after it aside), so a line always moves on.
TEST(LineBreakTest, EveryPieceIsOneToRoomCharacters) {
    uint32_t seed = 7;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int i = 0; i < 100; ++i) {
            seed = seed * 1103515245u + 12345u;
            const uint8_t byte = static_cast<uint8_t>(seed >> 16);
            text.push_back(static_cast<char>(byte == 0 ? 'x' : byte));
        }
        const uint16_t room = static_cast<uint16_t>(2 + round % 79);
        const uint16_t piece = LineBreak(text.c_str(), room);
        EXPECT_GE(piece, 1u) << round;
        EXPECT_LE(piece, room) << round;
    }
}

}  // namespace
