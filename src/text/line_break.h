// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Where a line too long for its columns is broken (docs/identify-listing.md).
// The program's texts are in the DOS code page: single bytes, or on a
// Japanese DOS Shift-JIS, whose two-byte characters are a lead byte
// (81h-9Fh, E0h-FCh) and any byte after it. A blank and the marks '/', '-'
// and ',' are never part of one, nor of a UTF-8 sequence, whose bytes are
// all 80h or above. Inline: the listing's loop takes it in.
#pragma once
#include <stdint.h>

namespace LineBreakRules {

inline bool BreaksAfter(char c) {
    return c == '/' || c == '-' || c == ',';
}

// 81h-9Fh and E0h-FCh: with bit 5 flipped, the one range A1h-DCh.
inline bool IsLeadByte(uint8_t byte) {
    return static_cast<uint8_t>((byte ^ 0x20) - 0xA1) < 0xDD - 0xA1;
}

// After the last character within `room` whose last byte is below 80h,
// which no character goes on past; without one, after the last whole
// Shift-JIS character.
inline uint16_t LastCharacterEnd(const uint8_t* bytes, uint16_t room) {
    uint16_t end = 0;
    uint16_t afterAscii = 0;
    for (uint16_t at = 0; at <= room; at = static_cast<uint16_t>(at + 1 + IsLeadByte(bytes[at]))) {
        end = at;
        if (at != 0 && bytes[at - 1] < 0x80) {
            afterAscii = at;
        }
    }
    // `end` is past the first character, since `room` is 2 or more.
    return afterAscii != 0 ? afterAscii : end;
}

}  // namespace LineBreakRules

// The length of the piece of `text` (longer than `room`, which is at least
// 2) that goes on this line: before the last blank within room + 1
// characters, else after the last '/', '-' or ',' within `room`, else
// after the last character within `room` that ends in a byte below 80h,
// else after the last whole Shift-JIS character within it.
inline uint16_t LineBreak(const char* text, uint16_t room) {
    for (uint16_t at = room; at > 0; --at) {
        if (text[at] == ' ') {
            return at;
        }
    }
    for (uint16_t at = room; at > 1; --at) {
        if (LineBreakRules::BreaksAfter(text[at - 1])) {
            return at;
        }
    }
    return LineBreakRules::LastCharacterEnd(reinterpret_cast<const uint8_t*>(text), room);
}
