// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Fetch of the PCI BIOS IRQ routing table (GET_IRQ_ROUTING_OPTIONS).
#pragma once
#include <stdint.h>
#include "platform/seam/seam.h"

// The buffer descriptor handed to the BIOS in ES:DI (6 bytes).
struct RouteBuffer {
    uint16_t bufferSize;
    uint16_t dataOffset;   // dataBuffer, offset half
    uint16_t dataSegment;  // dataBuffer, segment half
};

constexpr uint16_t kRoutingEntrySize = 16;
// Byte offsets in one entry after the fetch (bytes 0 and 1 swapped, so the
// word at 0 reads as the BusDevFn of function 0 of the device).
enum RoutingEntryField : uint8_t {
    kEntryBusDevFn = 0,
    kEntryLinkA = 2,
    kEntryLinkB = 5,
    kEntryLinkC = 8,
    kEntryLinkD = 11,
    kEntrySlotNumber = 14,
};

// One 16-byte entry as it stands in the table after the fetch.
struct RoutingEntry {
    uint8_t byte[kRoutingEntrySize];
};

// Entry `index` of the fetched table, copied out of the block.
RoutingEntry ReadRoutingEntry(FarPointer table, uint16_t index);

// Far pointer to the first entry and the entry count; a null pointer (0:0)
// when the fetch fails, and then the count is left alone. On a PC-98
// (pc98Form) the call goes to the PC-98 BIOS's own interrupt.
FarPointer GetIrqRoutingOptions(bool pc98Form, uint16_t& count);
// Back to the state at program start (the descriptor all zero).
void ResetRouteBuffer();
