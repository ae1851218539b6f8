// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The capability dwords of the function being listed, each read once, and
// the walk along their Next pointers. Every pointer is checked before its
// dword is read, so a hostile list reads nothing outside 40h-FFh and ends
// after at most 48 capabilities: a 49th would be one listed before.
#include "pci/capability_list.h"

#include "pci/pci_bios.h"

namespace {

enum DwordState : uint8_t {
    kNotRead,
    kRead,
    kFailed,
};

BusDevFn capabilityFunction;
uint32_t dwords[kCapabilityDwords];
uint8_t states[kCapabilityDwords];

}  // namespace

void StartCapabilityReads(BusDevFn function) {
    capabilityFunction = function;
    for (uint16_t i = 0; i < kCapabilityDwords; ++i) {
        states[i] = kNotRead;
    }
}

bool ReadCapabilityDword(uint16_t offset, uint32_t& value) {
    if (offset < kFirstCapabilityOffset || offset > 0xFF || (offset & 3) != 0) {
        return false;
    }
    const uint16_t index = static_cast<uint16_t>((offset - kFirstCapabilityOffset) >> 2);
    if (states[index] == kNotRead) {
        states[index] = ReadConfigDwordChecked(capabilityFunction, offset, dwords[index]) ? kRead
                                                                                           : kFailed;
    }
    value = dwords[index];
    return states[index] == kRead;
}

void StartCapabilityWalk(CapabilityCursor& cursor, const ConfigHeader& header) {
    cursor.where = IsCardBusLayout(HeaderByte(header, kHeaderType)) ? kCardBusCapabilitiesPointer
                                                                    : kCapabilitiesPointer;
    cursor.next = (HeaderWord(header, kStatus) & kStatusCapabilitiesList) != 0
                      ? HeaderByte(header, cursor.where)
                      : 0;
    for (uint16_t i = 0; i < kCapabilityDwords; ++i) {
        cursor.listed[i] = 0;
    }
}

CapabilityStep NextCapability(CapabilityCursor& cursor) {
    const uint8_t next = cursor.next;
    if (next == 0) {
        return kListEnded;
    }
    if (next < kFirstCapabilityOffset) {
        return kPointerBelowHeader;
    }
    if ((next & 3) != 0) {
        return kPointerNotAligned;
    }
    uint8_t& listed = cursor.listed[(next - kFirstCapabilityOffset) >> 2];
    if (listed) {
        return kPointerListedBefore;
    }
    if (!ReadCapabilityDword(next, cursor.header)) {
        return kPointerUnreadable;
    }
    listed = 1;
    cursor.where = next;
    cursor.next = static_cast<uint8_t>(cursor.header >> 8);
    return kCapabilityFound;
}
