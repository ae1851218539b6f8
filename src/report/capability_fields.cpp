// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// One capability's line, built whole in lineBuffer from its packed fields
// and then printed in lines of at most 79 characters. A field whose dword
// cannot be read turns the line into the one that ends the list.
#include "report/capability_fields.h"

#include "pci/ecam_window.h"
#include "report/capability_table.h"
#include "report/extended_table.h"
#include "report/identify_listing.h"
#include "run/run_state.h"
#include "text/text_output.h"

namespace {

// Continuation lines begin under the name: "    [XX] II " is 12 wide.
constexpr uint16_t kContinuationIndent = 12;

uint16_t capabilityOffset;
// The capability is an extended one: its dwords are in the ECAM page copied
// to the block, up to FFCh.
bool extendedCapability;
uint16_t lineLength;
// The first dword the line needed and could not read; 0 when none.
uint16_t unreadableOffset;

// After "next" or "register": the CapabilityStep reasons from kPointerBelowHeader on.
const char kEndReasons[] = "below 40h\0not dword-aligned\0listed before\0unreadable";
const char kAgpRateNames[] = "x1\0x2\0x4\0x8";

void Put(char c) {
    if (lineLength < kLineBufferSize - 1) {
        lineBuffer[lineLength++] = c;
    }
}

void PutText(const char* text) {
    while (*text != '\0') {
        Put(*text++);
    }
}

// `value` in base 10 or 16, with at least `digits` digits.
void PutNumber(uint32_t value, uint8_t base, uint8_t digits) {
    char text[10];
    uint8_t count = 0;
    do {
        const uint8_t digit = static_cast<uint8_t>(value % base);
        text[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' - 10 + digit);
        value /= base;
    } while (value != 0 || count < digits);
    while (count > 0) {
        Put(text[--count]);
    }
}

// Dword `index` of the capability; 0, and the line will end the list, when
// it cannot be read.
uint32_t FieldDword(uint8_t index) {
    if (index == kFunctionIdsDword) {
        return configHeader.dword[0];
    }
    const uint16_t offset = static_cast<uint16_t>(capabilityOffset + index * 4);
    uint32_t value;
    if (extendedCapability ? offset <= kLastExtendedDword
                           : ReadCapabilityDword(offset, value)) {
        return extendedCapability ? BlockDword(offset) : value;
    }
    if (unreadableOffset == 0) {
        unreadableOffset = offset;
    }
    return 0;
}

// A link speed in GT/s: 2.5 and 5 for 1 and 2, 2 to the power of the value
// from 3 (8 GT/s) on; 0 (reserved) as 0.
void PutLinkSpeed(uint32_t value) {
    if (value == 1) {
        PutText("2.5");
    } else {
        PutNumber(value == 2 ? 5 : value == 0 ? 0 : static_cast<uint32_t>(1) << value, 10, 1);
    }
}

// The names of the bits of `value` that are set, joined by commas, or none;
// without names, bit b of a supported link speeds vector (from bit 1) as the
// speed value b + 1.
void PutNamedSet(uint32_t value, const char* names, uint8_t count) {
    const uint16_t start = lineLength;
    for (uint8_t bit = 0; bit < count; ++bit, value >>= 1) {
        // A bit without a name (a reserved one) is not shown.
        if ((value & 1) != 0 && (names == nullptr || *NthText(names, bit) != '\0')) {
            if (names != nullptr) {
                PutText(NthText(names, bit));
            } else {
                PutLinkSpeed(bit + 1u);
            }
            Put(',');
        }
    }
    if (lineLength == start) {
        PutText("none");
    } else {
        --lineLength;  // the comma after the last name
    }
}

// A slot power limit: the value times 1, 0.1, 0.01 or 0.001 W for scale 0
// to 3, without the zeros at the end of a fraction; under scale 0, F0h to
// F2h stand for 250, 275 and 300 W.
void PutWatts(uint16_t field) {
    static const uint16_t kDivisors[] = {1, 10, 100, 1000};
    uint16_t value = field & 0xFF;
    const uint8_t scale = static_cast<uint8_t>(field >> 8);
    if (scale == 0 && value >= 0xF0 && value <= 0xF2) {
        value = static_cast<uint16_t>(250 + (value - 0xF0) * 25);
    }
    PutNumber(value / kDivisors[scale], 10, 1);
    const uint16_t fraction = value % kDivisors[scale];
    if (fraction != 0) {
        Put('.');
        PutNumber(fraction, 10, scale);
        while (lineBuffer[lineLength - 1] == '0') {
            --lineLength;
        }
    }
    Put('W');
}

// A size of 2 to the power of `exponent` MB: in MB, GB, TB, PB or EB, the
// largest unit that keeps the number whole.
void PutSize(uint8_t exponent) {
    PutNumber(static_cast<uint32_t>(1) << (exponent % 10), 10, 1);
    Put("MGTPE"[exponent / 10]);
    Put('B');
}

// A latency: the value times 32 to the power of the scale, in ns; a scale
// past 5 (not allowed), or a product past 32 bits, as value*32^scale.
void PutLatency(uint16_t field) {
    const uint16_t value = field & 0x3FF;
    const uint8_t scale = static_cast<uint8_t>(field >> 10);
    if (scale <= 5 && (static_cast<uint32_t>(value) << (5 * scale)) >> (5 * scale) == value &&
        (scale < 5 || value < 128)) {
        PutNumber(static_cast<uint32_t>(value) << (5 * scale), 10, 1);
    } else {
        PutNumber(value, 10, 1);
        PutText("*32^");
        PutNumber(scale, 10, 1);
    }
    PutText("ns");
}

// Shows one packed field, or, for kUnless, gives the field after the ones
// it skips.
const uint8_t* AppendField(const uint8_t* field) {
    const uint8_t form = field[0] & 0x0F;
    const uint8_t shift = field[1] & 0x1F;
    const uint8_t width = field[2] & 0x3F;
    const uint8_t adjust = static_cast<uint8_t>((field[1] >> 5 & 3) | (field[2] >> 4 & 0x0C));
    const char* label = reinterpret_cast<const char*>(field + kPackedFieldBytes);
    const uint8_t* next = SkipField(field);
    const uint32_t dword = FieldDword(field[0] >> 4);
    const uint32_t value = width == 0 ? 0 : dword >> shift & (0xFFFFFFFFu >> (32 - width));
    if (form == kUnless) {
        const uint16_t values = static_cast<uint16_t>(field[3] | field[4] << 8);
        // Every value from 15 up is taken as 15.
        if (((values >> (value < 15 ? value : 15)) & 1) == 0) {
            for (uint8_t skip = field[5]; skip > 0; --skip) {
                next = SkipField(next);
            }
        }
        return next;
    }
    if ((field[1] & 0x80) == 0) {
        Put(' ');
    }
    PutText(label);
    const char* texts = NthText(label, 1);
    switch (form) {
    case kFlag:
        Put(value != 0 ? '+' : '-');
        break;
    case kDecimal:
        PutNumber(value + adjust, 10, 1);
        break;
    case kHexadecimal:
        PutNumber(value << adjust, 16, static_cast<uint8_t>((width + adjust + 3) / 4));
        break;
    case kPowerOfTwo:
        PutNumber(static_cast<uint32_t>(1) << (value + adjust), 10, 1);
        break;
    case kNamed:
        texts = NthText(texts, static_cast<uint16_t>(value));
        if (texts[0] == '\0') {
            PutNumber(value, 10, 1);
        } else {
            PutText(texts);
        }
        break;
    case kNamedSet:
        PutNamedSet(value, texts, width);
        break;
    case kAgpRates:
        // In AGP 3.0 mode (Status bit 3) bits 0 and 1 stand for x4 and x8.
        PutNamedSet((FieldDword(1) & 8) != 0 ? (value & 3) << 2 : value, kAgpRateNames, 4);
        break;
    case kWatts:
        PutWatts(static_cast<uint16_t>(value));
        break;
    case kLinkSpeed:
        PutLinkSpeed(value);
        break;
    case kLinkSpeedSet:
        PutNamedSet(value, nullptr, width);
        break;
    case kSize:
        PutSize(static_cast<uint8_t>(value));
        break;
    case kSizeSet: {
        const uint16_t start = lineLength;
        for (uint8_t bit = 0; bit < width; ++bit) {
            if ((value >> bit & 1) != 0) {
                PutSize(bit);
                Put(',');
            }
        }
        if (lineLength == start) {
            PutText("none");
        } else {
            --lineLength;
        }
        break;
    }
    case kLatency:
        PutLatency(static_cast<uint16_t>(value));
        break;
    default:  // kText: the label alone
        break;
    }
    return next;
}

void PrintEnd(uint16_t where, const char* kind, uint16_t target, uint8_t reason) {
    PrintFormatted("    [%2.2X] %s %2.2Xh %s, list ends\r\n", where, kind, target,
                   NthText(kEndReasons, reason));
}

// The capability's line from its packed fields; false, with the line that
// ends the list in its place, when a field's dword cannot be read.
bool PrintFields(const uint8_t* field) {
    while (*field != kEndOfFields) {
        field = AppendField(field);
    }
    lineBuffer[lineLength] = '\0';
    if (unreadableOffset != 0) {
        PrintEnd(capabilityOffset, "register", unreadableOffset,
                 kPointerUnreadable - kPointerBelowHeader);
        return false;
    }
    PrintWrapped(kContinuationIndent);
    return true;
}

// "    [XX] II name", or for an extended capability "    [XXX] IIII name":
// the offset with `digits` digits, the ID with two or four.
void BeginLine(uint16_t offset, uint16_t id, uint8_t digits, const char* name, bool extended) {
    capabilityOffset = offset;
    extendedCapability = extended;
    unreadableOffset = 0;
    lineLength = 0;
    PutText("    [");
    PutNumber(offset, 16, digits);
    PutText("] ");
    PutNumber(id, 16, static_cast<uint8_t>(digits == 2 ? 2 : 4));
    Put(' ');
    PutText(name);
}

}  // namespace

const char* NthText(const char* texts, uint16_t count) {
    for (; count > 0; --count) {
        while (*texts++ != '\0') {
        }
    }
    return texts;
}

const uint8_t* SkipField(const uint8_t* field) {
    const uint8_t form = field[0] & 0x0F;
    if (form == kUnless) {
        return field + kPackedFieldBytes + 3;
    }
    const char* label = reinterpret_cast<const char*>(field + kPackedFieldBytes);
    return reinterpret_cast<const uint8_t*>(
        NthText(label, static_cast<uint16_t>(1 + TextsAfterLabel(form, field[2] & 0x3F))));
}

bool PrintCapability(uint8_t offset, uint8_t id) {
    BeginLine(offset, id, 2, PackedCapability(id), false);
    return PrintFields(reinterpret_cast<const uint8_t*>(
        NthText(PackedCapability(id == kAgp8xCapabilityId ? kAgpCapabilityId : id), 1)));
}

bool PrintExtendedCapability(uint16_t offset, uint32_t header) {
    const uint16_t id = static_cast<uint16_t>(header);
    const char* packed = PackedExtendedCapability(id);
    BeginLine(offset, id, 3, packed, true);
    PutText(" v");
    PutNumber(header >> 16 & 0xF, 10, 1);
    return PrintFields(reinterpret_cast<const uint8_t*>(NthText(packed, 1)));
}

void PrintPointerEnd(uint8_t where, uint8_t next, CapabilityStep step) {
    PrintEnd(where, "next", next, static_cast<uint8_t>(step - kPointerBelowHeader));
}
