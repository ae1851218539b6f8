// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// One capability line, built whole in lineBuffer and then printed in lines
// of at most 79 characters; its fields come from packed tables, one small
// interpreter for them all. A field whose dword cannot be read turns the
// line into the one that ends the list.
#include "report/capability_fields.h"

#include "platform/seam/dos_services.h"
#include "report/capability_forms.h"
#include "report/identify_listing.h"
#include "text/text_output.h"

namespace {

// Continuation lines begin under the name: "    [XX] II " is 12 wide.
constexpr uint16_t kContinuationIndent = 12;

uint16_t lineLength;
uint16_t lineOffset;
// The first dword the line needed and could not read; 0 when none.
uint16_t unreadableOffset;

const char kAgpRateNames[] = "x1\0x2\0x4\0x8";

// Dword `index` of the capability at `capability`; 0, and the line will
// end the list, when it cannot be read.
uint32_t FieldDword(uint16_t capability, uint8_t index, DwordReader read) {
    const uint16_t offset = static_cast<uint16_t>(capability + index * 4);
    uint32_t value;
    if (!read(offset, value)) {
        if (unreadableOffset == 0) {
            unreadableOffset = offset;
        }
        value = 0;
    }
    return value;
}

// A size of 2 to the power of `exponent` MB: in MB, GB, TB, PB, EB, ZB or
// YB, the largest unit that keeps the number whole. A size field has at most
// six bits (Resizable BAR's BAR Size, up to 2^63 MB), so YB is the last unit.
void PutSize(uint8_t exponent) {
    PutNumber(1ul << (exponent % 10), 10, 1);
    PutChar("MGTPEZY"[exponent / 10 < 6 ? exponent / 10 : 6]);
    PutChar('B');
}

// "=" (unless `equals` is false) and the names of the bits that are set,
// joined by commas, or "none"; a bit without a name (a reserved one) is not
// shown. Without names, bit b is the size of 2 to the power of b MB.
void PutSet(uint32_t value, const char* names, uint8_t count, bool equals = true) {
    if (equals) {
        PutChar('=');
    }
    char mark = 0;
    for (uint8_t bit = 0; bit < count; ++bit, value >>= 1) {
        const char* name = names == nullptr ? nullptr : NthText(names, bit);
        if ((value & 1) && (name == nullptr || *name != '\0')) {
            if (mark != 0) {
                PutChar(mark);
            }
            if (name == nullptr) {
                PutSize(bit);
            } else {
                PutText(name);
            }
            mark = ',';
        }
    }
    if (mark == 0) {
        PutText("none");
    }
}

// A latency: the value times 32 to the power of the scale, in ns; a scale
// past 5 (not allowed), or a product past 32 bits, as value*32^scale.
void PutLatency(uint16_t field) {
    const uint16_t value = field & 0x3FF;
    const uint8_t scale = static_cast<uint8_t>(field >> 10);
    if (scale < 5 || (scale == 5 && value < 128)) {
        PutNumber(static_cast<uint32_t>(value) << (5 * scale), 10, 1);
    } else {
        PutNumber(value, 10, 1);
        PutText("*32^");
        PutNumber(scale, 10, 1);
    }
    PutText("ns");
}

}  // namespace

const uint8_t* SkipField(const uint8_t* field) {
    const uint8_t form = field[0] & 0x0F;
    if (form == kUnless) {
        return field + kPackedFieldBytes + 3;
    }
    return reinterpret_cast<const uint8_t*>(
        NthText(reinterpret_cast<const char*>(field + kPackedFieldBytes),
                static_cast<uint16_t>(1 + TextsAfterLabel(form, field[2] & 0x3F))));
}

const char* NthText(const char* texts, uint16_t count) {
    for (; count > 0; --count) {
        while (*texts++ != '\0') {
        }
    }
    return texts;
}

void PutChar(char c) {
    if (lineLength < kLineBufferSize - 1) {
        lineBuffer[lineLength++] = c;
    }
}

void PutText(const char* text) {
    while (*text != '\0') {
        PutChar(*text++);
    }
}

void PutNumber(uint32_t value, uint8_t base, uint8_t digits) {
    char text[10];
    uint8_t count = 0;
    do {
        const uint8_t digit = static_cast<uint8_t>(value % base);
        text[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' - 10 + digit);
        value /= base;
    } while (value != 0 || count < digits);
    while (count > 0) {
        PutChar(text[--count]);
    }
}

void BeginCapabilityLine(uint16_t offset, uint16_t written) {
    lineLength = written;
    lineOffset = offset;
    unreadableOffset = 0;
}

void PutFields(const char* fields, uint16_t capability, DwordReader read) {
    const uint8_t* field = reinterpret_cast<const uint8_t*>(fields);
    const char* namedTexts = nullptr;
    while (field[0] != kEndOfFields) {
        const uint8_t form = field[0] & 0x0F;
        const uint8_t shift = field[1] & 0x1F;
        const uint8_t width = field[2] & 0x3F;
        const uint8_t adjust = static_cast<uint8_t>((field[1] >> 5 & 3) | (field[2] >> 4 & 0x0C));
        const char* label = reinterpret_cast<const char*>(field + kPackedFieldBytes);
        const uint8_t* next = SkipField(field);
        uint32_t value = FieldDword(capability, field[0] >> 4, read) >> shift;
        if (width < 32) {
            value &= (1ul << width) - 1;
        }
        if (form == kUnless) {
            // A value from 15 up counts as 15.
            if (((field[3] | field[4] << 8) >> (value < 15 ? value : 15) & 1) == 0) {
                for (uint8_t skip = field[5]; skip > 0; --skip) {
                    next = SkipField(next);
                }
            }
            field = next;
            continue;
        }
        if ((field[1] & 0x80) == 0) {
            PutChar(' ');
        }
        PutText(label);
        const char* texts = NthText(label, 1);
        switch (form) {
        case kFlag:
            PutChar(value != 0 ? '+' : '-');
            break;
        case kDecimal:
            PutNumber(value + adjust, 10, 1);
            break;
        case kHexadecimal:
            PutNumber(value << adjust, 16, static_cast<uint8_t>((width + adjust + 3) / 4));
            break;
        case kPowerOfTwo:
            PutNumber(1ul << (value + adjust), 10, 1);
            break;
        case kNamedAgain:
            texts = namedTexts;
            [[fallthrough]];
        case kNamed:
            namedTexts = texts;
            texts = NthText(texts, static_cast<uint16_t>(value));
            if (*texts != '\0') {
                PutText(texts);
            } else {
                PutNumber(value, 10, 1);
            }
            break;
        case kNamedSet:
            PutSet(value, texts, width);
            break;
        case kAgpRates:
            // In AGP 3.0 mode (Status bit 3) bits 0 and 1 stand for x4 and x8.
            if (FieldDword(capability, 1, read) & 8) {
                value = (value & 3) << 2;
            }
            PutSet(value, kAgpRateNames, 4);
            break;
        case kSize:
            PutSize(static_cast<uint8_t>(value));
            break;
        case kSizeSet:
            PutSet(value, nullptr, width, false);
            break;
        case kLatency:
            PutLatency(static_cast<uint16_t>(value));
            break;
        default:  // kText: the label alone
            break;
        }
        field = next;
    }
}

bool EndCapabilityLine() {
    if (unreadableOffset != 0) {
        PrintListEnd(lineOffset, "register", unreadableOffset, "unreadable");
        return false;
    }
    lineBuffer[lineLength] = '\0';
    PrintWrapped(kContinuationIndent);
    return true;
}

void PrintListEnd(uint16_t where, const char* kind, uint16_t target, const char* reason) {
    PrintFormatted("    [%2.2X] %s %2.2Xh %s, list ends\r\n", where, kind, target, reason);
}
