// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Short (usually 9-character) names of PCI vendor IDs.
#pragma once
#include <stdint.h>

// One entry of the vendor-name table: the ID and its 9-character name,
// kept in place with its NUL.
struct VendorNameEntry {
    uint16_t vendorId;
    char name[10];
};

// The two names that are longer than 9 characters, kept apart.
struct LongVendorNameEntry {
    uint16_t vendorId;
    const char* name;
};

constexpr uint16_t kVendorNameCount = 239;
constexpr uint16_t kLongVendorNameCount = 2;
constexpr uint16_t kShortVendorNameCount = kVendorNameCount - kLongVendorNameCount;
// In ascending order of vendor ID, each ID once in the two tables together.
extern const VendorNameEntry kVendorNameTable[kShortVendorNameCount];
extern const LongVendorNameEntry kLongVendorNames[kLongVendorNameCount];

// The text for an unlisted ID belongs to the call that made it: without a
// heap it lives in a ring of static texts, so the next three unlisted IDs
// leave it intact and only the fourth after it reuses its place.
const char* VendorName(uint16_t vendorId);
