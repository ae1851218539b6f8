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
    for (uint8_t& state : states) {
        state = kNotRead;
    }
}

bool ReadCapabilityDword(uint16_t offset, uint32_t& value) {
    // Below 40h the index wraps past the last.
    const uint16_t index = static_cast<uint16_t>((offset - kFirstCapabilityOffset) >> 2);
    if ((offset & 3) != 0 || index >= kCapabilityDwords) {
        return false;
    }
    uint8_t& state = states[index];
    if (state == kNotRead) {
        state = ReadConfigDwordChecked(capabilityFunction, offset, dwords[index]) ? kRead : kFailed;
    }
    value = dwords[index];
    return state == kRead;
}

void WalkCapabilities(const ConfigHeader& header, CapabilityList& list) {
    bool listed[kCapabilityDwords] = {};
    list.count = 0;
    list.where = IsCardBusLayout(HeaderByte(header, kHeaderType)) ? kCardBusCapabilitiesPointer
                                                                  : kCapabilitiesPointer;
    uint8_t next = (HeaderWord(header, kStatus) & kStatusCapabilitiesList) != 0
                       ? HeaderByte(header, list.where)
                       : 0;
    for (;;) {
        list.next = next;
        CapabilityEnd end = kListEnded;
        uint32_t first;
        if (next == 0) {
            end = kListEnded;
        } else if (next < kFirstCapabilityOffset) {
            end = kPointerBelowHeader;
        } else if ((next & 3) != 0) {
            end = kPointerNotAligned;
        } else if (listed[(next - kFirstCapabilityOffset) >> 2]) {
            end = kPointerListedBefore;
        } else if (!ReadCapabilityDword(next, first)) {
            end = kPointerUnreadable;
        } else {
            listed[(next - kFirstCapabilityOffset) >> 2] = true;
            list.offsets[list.count++] = next;
            list.where = next;
            next = static_cast<uint8_t>(first >> 8);
            continue;
        }
        list.end = end;
        return;
    }
}
