// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Core side of the seam: INT 15h AH = 87h with the caller's descriptor
// table in the program's data.
#include "platform/seam/block_move.h"

#include "platform/seam/extended_memory.h"
#include "platform/seam/seam.h"

namespace {

using namespace ExtendedMemory;

// The BIOS fills the descriptors that are its own; the source and target
// descriptors are set for each call, the rest stays zero.
uint8_t descriptorTable[kTableBytes];

// A 64 KB data segment at `base`, with the 386 form's high base byte.
void SetDescriptor(uint16_t at, uint32_t base) {
    uint8_t* descriptor = descriptorTable + at;
    descriptor[kLimit] = 0xFF;
    descriptor[kLimit + 1] = 0xFF;
    for (uint16_t i = 0; i < 3; ++i) {
        descriptor[kBaseLow + i] = static_cast<uint8_t>(base >> (8 * i));
    }
    descriptor[kAccessRights] = kDataSegmentRights;
    descriptor[kBaseHigh] = static_cast<uint8_t>(base >> 24);
}

}  // namespace

bool MoveExtendedMemoryBlock(uint32_t source, uint16_t segment, uint16_t words, uint8_t& error) {
    SetDescriptor(kSourceDescriptor, source);
    SetDescriptor(kTargetDescriptor, static_cast<uint32_t>(segment) << 4);
    Registers regs;
    SetAh(regs, kMoveBlock);
    SetCx(regs, words);
    regs.dataAtEsSi = descriptorTable;
    CallInterrupt(kSystemServicesInterrupt, regs);
    error = Ah(regs);
    return !regs.carry && error == kSuccessful;
}
