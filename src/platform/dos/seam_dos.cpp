// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// DOS side of the seam: the seam with real instructions.
// The seam on a real-mode PC under DOS: software interrupts, 32-bit port
// I/O and memory outside our segment, all with real instructions. In a .COM
// CS = DS = ES = SS, so a pointer to our own data is its offset in CS.
#include <stdint.h>

#include "platform/seam/seam.h"

namespace {

// What RealModeInterrupt loads before the INT and stores after it.
struct InterruptFrame {
    uint32_t eax;
    uint32_t ebx;
    uint32_t ecx;
    uint32_t edx;
    uint32_t esi;
    uint32_t edi;
    uint16_t ds;
    uint16_t es;
    uint16_t flags;
    uint16_t vector;
};
static_assert(sizeof(InterruptFrame) == 32, "layout shared with real_mode_interrupt.S");

constexpr uint16_t kCarryFlag = 0x0001;

uint16_t OurSegment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

uint16_t OffsetOf(const void* data) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(data));
}

}  // namespace

extern "C" __attribute__((regparm(0))) void RealModeInterrupt(InterruptFrame* frame);

void CallInterrupt(uint8_t vector, Registers& regs) {
    InterruptFrame frame{regs.eax, regs.ebx, regs.ecx, regs.edx, regs.esi, regs.edi,
                         regs.ds,  regs.es,  0,        vector};
    if (regs.dataAtDsDx != nullptr) {
        frame.ds = OurSegment();
        SetLow16(frame.edx, OffsetOf(regs.dataAtDsDx));
    }
    if (regs.dataAtEsDi != nullptr) {
        frame.es = OurSegment();
        SetLow16(frame.edi, OffsetOf(regs.dataAtEsDi));
    }
    if (regs.dataAtEsSi != nullptr) {
        frame.es = OurSegment();
        SetLow16(frame.esi, OffsetOf(regs.dataAtEsSi));
    }
    RealModeInterrupt(&frame);
    regs.eax = frame.eax;
    regs.ebx = frame.ebx;
    regs.ecx = frame.ecx;
    regs.edx = frame.edx;
    regs.esi = frame.esi;
    regs.edi = frame.edi;
    regs.ds = frame.ds;
    regs.es = frame.es;
    regs.carry = (frame.flags & kCarryFlag) != 0;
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
