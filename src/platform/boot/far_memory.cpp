// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Copies from the loader's segment to any other, with the string
// instructions; ES is changed for the copy only and put back, since the
// compiled code takes it to be the loader's segment.
#include "platform/boot/far_memory.h"

uint16_t LoaderSegment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

uint16_t OffsetOf(const void* data) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(data));
}

FarAddress Normalized(uint16_t segment, uint32_t offset) {
    const uint32_t linear = (static_cast<uint32_t>(segment) << 4) + offset;
    return FarAddress{static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 0x0F)};
}

void CopyToFar(FarAddress to, const void* from, uint16_t count) {
    uint32_t source = OffsetOf(from);
    uint32_t destination = to.offset;
    uint32_t left = count;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb\n\tpopw %%es"
                 : "+S"(source), "+D"(destination), "+c"(left)
                 : "r"(to.segment)
                 : "memory");
}

void SetInterruptVector(uint8_t vector, void (*handler)()) {
    const uint16_t pointer[2] = {OffsetOf(reinterpret_cast<const void*>(handler)), LoaderSegment()};
    asm volatile("cli");
    CopyToFar(FarAddress{0, static_cast<uint16_t>(vector * 4)}, pointer, sizeof pointer);
    asm volatile("sti");
}
