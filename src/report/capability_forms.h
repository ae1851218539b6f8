// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// How the details listing describes a capability's fields
// (docs/capability-listing.md, "Fields"): tables of FieldLayout, written to be
// read, which the compiler packs into a few bytes a field. The program
// carries only the packed bytes; the packing checks every table when it is
// compiled.
//
// A packed capability is its name and a NUL, then its fields, then
// kEndOfFields. A packed field is three bytes:
//   byte 0: the form in bits 3..0, the dword in bits 7..4 (0 is the dword at
//           the capability's offset);
//   byte 1: the shift in bits 4..0, bits 1..0 of the adjustment in bits 6..5,
//           the joined bit in bit 7;
//   byte 2: the width in bits 5..0, bits 3..2 of the adjustment in bits 7..6;
// then, for kUnless, the 16-bit set of values and the count of fields it
// skips; for every other form the label and its NUL, followed for kNamed and
// kNamedSet by the texts of the values or bits, each with its NUL.
#pragma once
#include <stdint.h>

enum FieldForm : uint8_t {
    kEndOfFields,
    kFlag,           // Name+ or Name-
    kDecimal,        // Name=N, N = the field plus the adjustment
    kHexadecimal,    // Name=HHHH, the field shifted left by the adjustment, a digit for
                     // every four bits of field and adjustment
    kPowerOfTwo,     // Name=N, N = 2 to the power of the field plus the adjustment
    kNamed,          // Name=T: the text of the value; an empty one shows the number
    kNamedAgain,     // as kNamed, with the texts of the kNamed field before it
    kNamedSet,       // Name=A,B: "=" and the texts of the bits that are set, or "=none"
    kAgpRates,       // Name=x4,x8: AGP rate bits as kNamedSet, read as AGP 3.0 mode says
    kSize,           // Name=16MB: 2 to the power of the field, in MB (GB, TB from 1024)
    kSizeSet,        // Name=1MB,2MB: bit b of the field as 2 to the power of b, in MB
    kLatency,        // Name=1024ns: a latency value in bits 9..0, scale (32^n ns) in 12..10
    kText,           // the label alone
    kUnless,         // nothing shown: unless the field's value is in the set, skip fields
};

constexpr uint8_t kPackedFieldBytes = 3;

// One field as a table gives it.
struct FieldLayout {
    uint8_t form;
    uint8_t dword;
    uint8_t shift;
    uint8_t width;
    const char* label;
    bool joined;        // no blank before the label: it goes on the field before
    uint8_t adjust;     // kDecimal, kHexadecimal, kPowerOfTwo
    uint16_t values;    // kUnless: bit v set lets a value v (below 16) show the fields
    uint8_t skip;       // kUnless: the fields that follow it and are skipped otherwise
};

constexpr FieldLayout Flag(uint8_t dword, uint8_t bit, const char* label) {
    return {kFlag, dword, bit, 1, label, false, 0, 0, 0};
}
constexpr FieldLayout Field(uint8_t form, uint8_t dword, uint8_t shift, uint8_t width,
                          const char* label) {
    return {form, dword, shift, width, label, false, 0, 0, 0};
}
constexpr FieldLayout Adjusted(uint8_t form, uint8_t dword, uint8_t shift, uint8_t width,
                             uint8_t adjust, const char* label) {
    return {form, dword, shift, width, label, false, adjust, 0, 0};
}
constexpr FieldLayout Text(const char* label) {
    return {kText, 0, 0, 0, label, false, 0, 0, 0};
}
// Shows the `skip` fields after it only when bits shift.. of the dword hold
// one of `values` (a set of bits, value v as bit v).
constexpr FieldLayout Unless(uint8_t dword, uint8_t shift, uint8_t width, uint16_t values,
                           uint8_t skip) {
    return {kUnless, dword, shift, width, nullptr, false, 0, values, skip};
}
constexpr FieldLayout Joined(FieldLayout field) {
    field.joined = true;
    return field;
}

// One capability ID: its name and its fields.
struct CapabilityLayout {
    const char* name;
    const FieldLayout* fields;
    uint16_t count;
};
template <uint16_t N>
constexpr CapabilityLayout Capability(const char* name, const FieldLayout (&fields)[N]) {
    return {name, fields, N};
}
constexpr CapabilityLayout Capability(const char* name) {
    return {name, nullptr, 0};
}

// How many texts follow a field's label.
constexpr uint16_t TextsAfterLabel(uint8_t form, uint8_t width) {
    return form == kNamed ? static_cast<uint16_t>(1u << width) : form == kNamedSet ? width : 0;
}

// Never defined: a table that breaks a rule of the packing names it in the
// compiler's error.
void CapabilityTableIsWrong();

constexpr uint16_t PackedTextBytes(const char* text, uint16_t count) {
    uint16_t bytes = 0;
    for (; count > 0; --count) {
        while (text[bytes] != '\0') {
            ++bytes;
        }
        ++bytes;
    }
    return bytes;
}

constexpr uint16_t PackedFieldBytes(const FieldLayout& field) {
    if (field.form == kUnless) {
        return kPackedFieldBytes + 3;
    }
    return static_cast<uint16_t>(kPackedFieldBytes +
                                 PackedTextBytes(field.label, 1 + TextsAfterLabel(field.form, field.width)));
}

constexpr uint16_t PackedBytes(const CapabilityLayout* layouts, uint16_t count) {
    uint16_t bytes = 0;
    for (uint16_t i = 0; i < count; ++i) {
        bytes = static_cast<uint16_t>(bytes + PackedTextBytes(layouts[i].name, 1) + 1);
        for (uint16_t f = 0; f < layouts[i].count; ++f) {
            bytes = static_cast<uint16_t>(bytes + PackedFieldBytes(layouts[i].fields[f]));
        }
    }
    return bytes;
}

constexpr void CheckField(const CapabilityLayout& layout, uint16_t index) {
    const FieldLayout& field = layout.fields[index];
    const bool readsNothing = field.form == kText;
    if (field.form == kEndOfFields || field.form > kUnless ||
        field.dword > 15 || field.shift > 31 ||
        field.width > 32 || (!readsNothing && field.width == 0) || field.shift + field.width > 32 ||
        field.adjust > 15 || (field.form == kNamed && field.width > 4) ||
        (field.form == kUnless && index + field.skip >= layout.count)) {
        CapabilityTableIsWrong();
    }
}

template <uint16_t N, uint16_t Count>
struct PackedCapabilities {
    uint16_t starts[Count];  // where each layout's name begins, in their order
    uint8_t bytes[N];
};

// The layouts packed, one after another, in their order.
template <uint16_t N, uint16_t Count>
consteval PackedCapabilities<N, Count> PackCapabilities(const CapabilityLayout* layouts) {
    PackedCapabilities<N, Count> packed{};
    uint16_t at = 0;
    for (uint16_t i = 0; i < Count; ++i) {
        packed.starts[i] = at;
        for (uint16_t c = 0; c < PackedTextBytes(layouts[i].name, 1); ++c) {
            packed.bytes[at++] = static_cast<uint8_t>(layouts[i].name[c]);
        }
        for (uint16_t f = 0; f < layouts[i].count; ++f) {
            CheckField(layouts[i], f);
            const FieldLayout& field = layouts[i].fields[f];
            packed.bytes[at++] = static_cast<uint8_t>(field.form | field.dword << 4);
            packed.bytes[at++] = static_cast<uint8_t>(field.shift | (field.adjust & 3) << 5 |
                                                      (field.joined ? 0x80 : 0));
            packed.bytes[at++] = static_cast<uint8_t>(field.width | (field.adjust >> 2) << 6);
            if (field.form == kUnless) {
                packed.bytes[at++] = static_cast<uint8_t>(field.values);
                packed.bytes[at++] = static_cast<uint8_t>(field.values >> 8);
                packed.bytes[at++] = field.skip;
                continue;
            }
            const uint16_t bytes =
                PackedTextBytes(field.label, 1 + TextsAfterLabel(field.form, field.width));
            for (uint16_t c = 0; c < bytes; ++c) {
                packed.bytes[at++] = static_cast<uint8_t>(field.label[c]);
            }
        }
        packed.bytes[at++] = kEndOfFields;
    }
    if (at != N) {
        CapabilityTableIsWrong();
    }
    return packed;
}

// The packed field after `field`.
const uint8_t* SkipField(const uint8_t* field);
