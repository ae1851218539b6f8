// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// A function's capability list: the dwords of 40h-FFh, each read through
// READ_CONFIG_DWORD at most once a function, and the walk from the
// Capabilities Pointer with the reasons it can end early.
#pragma once
#include <stdint.h>
#include "pci/config_header.h"

// Where the capabilities can lie: after the 64-byte header, inside the 256
// bytes that the PCI BIOS reaches.
constexpr uint16_t kFirstCapabilityOffset = 0x40;
constexpr uint16_t kCapabilityDwords = (0x100 - kFirstCapabilityOffset) / 4;

// Status register bit 4: the function has a capability list.
constexpr uint16_t kStatusCapabilitiesList = 0x0010;
// The Capabilities Pointer, and a CardBus bridge's.
constexpr uint8_t kCapabilitiesPointer = 0x34;
constexpr uint8_t kCardBusCapabilitiesPointer = 0x14;

// Forgets every dword read: the capability reads are of `function` from now.
void StartCapabilityReads(BusDevFn function);
// The dword at `offset` (a multiple of 4, 40h to FCh) of the function,
// read through the PCI BIOS the first time it is asked for and kept; false
// when the BIOS failed it or the offset lies outside 40h-FFh.
bool ReadCapabilityDword(uint16_t offset, uint32_t& value);

enum CapabilityStep : uint8_t {
    kCapabilityFound,      // `where` is a capability, `header` its first dword
    kListEnded,            // a pointer of 00h
    kPointerBelowHeader,   // 01h to 3Fh
    kPointerNotAligned,    // bits 1..0 not 0
    kPointerListedBefore,  // the list loops
    kPointerUnreadable,    // the dword pointed to cannot be read
};

// One walk over the list. After kCapabilityFound, `where` is the
// capability found; after any other step, the register that holds the
// pointer `next` that ended the walk (the Capabilities Pointer, or the
// capability before).
struct CapabilityCursor {
    uint8_t where;
    uint8_t next;
    uint32_t header;
    uint8_t listed[kCapabilityDwords];
};

// Starts at the function's Capabilities Pointer (14h for a CardBus bridge);
// a function without Status bit 4 has an empty list.
void StartCapabilityWalk(CapabilityCursor& cursor, const ConfigHeader& header);
CapabilityStep NextCapability(CapabilityCursor& cursor);

inline uint8_t CapabilityId(const CapabilityCursor& cursor) {
    return static_cast<uint8_t>(cursor.header);
}
