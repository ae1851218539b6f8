// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// DOS side of the seam: the seam with real instructions.
// The seam on a real-mode PC under DOS: software interrupts, 32-bit port
// I/O and memory outside our segment, all with real instructions. In a .COM
// CS = DS = ES = SS, so a pointer to our own data is its offset in CS.
#include <stdint.h>

#include "platform/seam/seam.h"

namespace {

uint16_t OurSegment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

uint16_t OffsetOf(const void* data) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(data));
}

}  // namespace

// RealModeInterrupt loads the registers from `regs` before the INT and
// stores them and the carry flag back after it, in place: a copy of the
// register set for it would cost more code than the call itself. It reads
// the fields at their offsets, so the layout is pinned here.
static_assert(__builtin_offsetof(Registers, eax) == 0 && __builtin_offsetof(Registers, edi) == 20,
              "layout shared with real_mode_interrupt.S");
static_assert(__builtin_offsetof(Registers, ds) == 24 && __builtin_offsetof(Registers, es) == 26,
              "layout shared with real_mode_interrupt.S");
static_assert(__builtin_offsetof(Registers, carry) == 28 && sizeof(bool) == 1,
              "layout shared with real_mode_interrupt.S");
extern "C" void RealModeInterrupt(Registers& regs, uint8_t vector);

void CallInterrupt(uint8_t vector, Registers& regs) {
    if (regs.dataAtDsDx != nullptr) {
        regs.ds = OurSegment();
        SetLow16(regs.edx, OffsetOf(regs.dataAtDsDx));
    }
    if (regs.dataAtEsDi != nullptr) {
        regs.es = OurSegment();
        SetLow16(regs.edi, OffsetOf(regs.dataAtEsDi));
    }
    RealModeInterrupt(regs, vector);
}

void OutPortDword(uint16_t port, uint32_t value) {
    asm volatile("outl %0, %w1" : : "a"(value), "Nd"(port));
}

uint32_t InPortDword(uint16_t port) {
    uint32_t value;
    asm volatile("inl %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void IoPause() {
    asm volatile("nop\n\tnop");
}

// FS reaches the other segment; the compiled code never uses FS, while it
// takes DS and ES to be our own segment.
uint8_t ReadRealByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

// Byte by byte, so that a word at offset FFFFh wraps inside the segment
// as a byte pair does instead of faulting.
uint16_t ReadRealWord(uint16_t segment, uint16_t offset) {
    const uint16_t low = ReadRealByte(segment, offset);
    const uint16_t high = ReadRealByte(segment, static_cast<uint16_t>(offset + 1));
    return static_cast<uint16_t>(low | (high << 8));
}

void WriteRealByte(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %1, %%fs:(%2)"
                 :
                 : "r"(segment), "q"(value), "r"(static_cast<uint32_t>(offset))
                 : "memory");
}

void FillRealBytes(uint16_t segment, uint16_t offset, uint8_t value, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        WriteRealByte(segment, static_cast<uint16_t>(offset + i), value);
    }
}

// A .COM is loaded right behind its program segment prefix, in one segment.
uint16_t ProgramSegmentPrefix() {
    return OurSegment();
}
