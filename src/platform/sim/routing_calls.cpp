// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// GET_IRQ_ROUTING_OPTIONS, reached through INT 1Ah (AX = B10Eh) or, on a
// PC-98, INT 1Fh (AX = CC0Eh). ES:DI points at the 6-byte descriptor:
// bufferSize, then the offset and segment of the data buffer.
#include <algorithm>
#include <cstring>

#include "pci/bios_functions.h"
#include "platform/sim/pc_state.h"

namespace {

using namespace PciBios;

struct RouteDescriptor {
    uint16_t bufferSize;
    uint16_t dataOffset;
    uint16_t dataSegment;
};

uint16_t Word(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// The descriptor from the program's data, or from ES:DI in memory.
RouteDescriptor ReadDescriptor(const PcState& pc, const Registers& regs) {
    uint8_t bytes[6];
    if (regs.dataAtEsDi != nullptr) {
        std::memcpy(bytes, regs.dataAtEsDi, sizeof bytes);
    } else {
        for (uint16_t i = 0; i < sizeof bytes; ++i) {
            bytes[i] = pc.memory.Read(regs.es, static_cast<uint16_t>(Di(regs) + i));
        }
    }
    return {Word(bytes), Word(bytes + 2), Word(bytes + 4)};
}

void WriteBufferSize(PcState& pc, Registers& regs, uint16_t size) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
    if (regs.dataAtEsDi != nullptr) {
        std::memcpy(regs.dataAtEsDi, bytes, sizeof bytes);
    } else {
        pc.memory.Write(regs.es, Di(regs), bytes[0]);
        pc.memory.Write(regs.es, static_cast<uint16_t>(Di(regs) + 1), bytes[1]);
    }
}

// The second call: at most `filled` bytes of the entries, never more than
// the buffer that the caller passed.
void CopyEntries(PcState& pc, const RouteDescriptor& descriptor) {
    const RoutingAnswers& routing = pc.model.routing;
    const size_t tableBytes = routing.entries.size() * sizeof(RoutingTableEntry);
    const size_t count =
        std::min<size_t>({routing.Filled(), descriptor.bufferSize, tableBytes});
    static_assert(sizeof(RoutingTableEntry) == 16, "the entries lie back to back");
    const uint8_t* bytes = count == 0 ? nullptr : routing.entries.front().data();
    pc.memory.WriteBlock(descriptor.dataSegment, descriptor.dataOffset, bytes,
                         static_cast<uint32_t>(count));
}

}  // namespace

void RoutingOptionsCall(PcState& pc, Registers& regs) {
    const RoutingAnswers& routing = pc.model.routing;
    if (!routing.supported) {
        ReturnCode(regs, FUNC_NOT_SUPPORTED);
        return;
    }
    const bool firstCall = pc.routingCalls++ == 0;
    if (firstCall) {
        WriteBufferSize(pc, regs, routing.Needed());
        ReturnCode(regs, routing.first);
        return;
    }
    const RouteDescriptor descriptor = ReadDescriptor(pc, regs);
    if (routing.secondOk) {
        CopyEntries(pc, descriptor);
        SetBx(regs, 0);  // no IRQ is dedicated to PCI
    }
    WriteBufferSize(pc, regs, routing.Filled());
    ReturnCode(regs, routing.secondOk ? SUCCESSFUL : BUFFER_TOO_SMALL);
}

void Pc98BiosCall(PcState& pc, Registers& regs) {
    if (pc.model.machine == MachineKind::Pc98 && Ax(regs) == PC98_GET_IRQ_ROUTING_OPTIONS) {
        RoutingOptionsCall(pc, regs);
    }
}
