// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// GET_IRQ_ROUTING_OPTIONS in two calls: the first, with a size of 0, learns
// the size needed; the second fills a block of that size from DOS.
#include "pci/routing_table.h"

#include "pci/bios_functions.h"
#include "platform/seam/dos_services.h"

namespace {

using namespace PciBios;
// The block is addressed from offset 0 of its segment, so it must fit in
// one 64 KB segment: the largest size whose block (one paragraph more than
// the size needs) still does.
constexpr uint32_t kLargestTableSize = 0xFFF0;

RouteBuffer routeBuffer;

// One call of the function, on a PC-98 through its own BIOS interrupt.
void CallGetIrqRoutingOptions(bool pc98Form, Registers& regs) {
    regs = Registers{};
    SetBx(regs, 0);
    regs.dataAtEsDi = &routeBuffer;
    if (pc98Form) {
        SetAx(regs, PC98_GET_IRQ_ROUTING_OPTIONS);
        regs.ds = kPc98BiosDataSegment;
        CallInterrupt(kPc98BiosInterrupt, regs);
    } else {
        SetAx(regs, GET_IRQ_ROUTING_OPTIONS);
        regs.ds = kBiosDataSegment;
        CallInterrupt(kPciBiosInterrupt, regs);
    }
}

void SwapBusAndDeviceBytes(uint16_t segment, uint16_t count) {
    for (uint16_t entry = 0; entry < count; ++entry) {
        const uint16_t offset = entry * kRoutingEntrySize;
        const uint8_t bus = ReadRealByte(segment, offset);
        WriteRealByte(segment, offset, ReadRealByte(segment, offset + 1));
        WriteRealByte(segment, offset + 1, bus);
    }
}

}  // namespace

void ResetRouteBuffer() {
    routeBuffer = RouteBuffer{};
}

FarPointer GetIrqRoutingOptions(bool pc98Form, uint16_t& count) {
    const FarPointer noTable{0, 0};
    Registers regs;
    CallGetIrqRoutingOptions(pc98Form, regs);
    // Only BUFFER_TOO_SMALL lets the fetch go on; carry is not consulted.
    if (Ah(regs) != BUFFER_TOO_SMALL) {
        return noTable;
    }
    const uint32_t needed = routeBuffer.bufferSize;
    if (needed == 0 || needed > kLargestTableSize) {
        return noTable;
    }
    const uint32_t paragraphs = (needed + 15) / 16 + 1;
    const uint32_t blockBytes = paragraphs * 16;
    uint16_t segment = 0;
    if (!AllocateMemory(static_cast<uint16_t>(paragraphs), segment)) {
        return noTable;
    }
    routeBuffer.dataSegment = segment;
    FillRealBytes(segment, 0, 0, static_cast<uint16_t>(needed + 15));

    CallGetIrqRoutingOptions(pc98Form, regs);
    if (regs.carry) {
        return noTable;
    }
    // A BIOS that reports more bytes than the block holds: those entries
    // would be read past its end.
    if (routeBuffer.bufferSize > blockBytes) {
        return noTable;
    }
    const uint16_t entries = routeBuffer.bufferSize / kRoutingEntrySize;
    SwapBusAndDeviceBytes(segment, entries);
    count = entries;
    return FarPointer{0, segment};
}

RoutingEntry ReadRoutingEntry(FarPointer table, uint16_t index) {
    RoutingEntry entry;
    const uint16_t base = table.offset + index * kRoutingEntrySize;
    for (uint16_t i = 0; i < kRoutingEntrySize; ++i) {
        entry.byte[i] = ReadRealByte(table.segment, base + i);
    }
    return entry;
}
