// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The seam itself, between the core and the machine: exactly what a
// real-mode DOS program has. The DOS build implements it with real
// instructions (platform/dos/); the host build implements it over a
// simulated PC (platform/sim/).
#pragma once
#include <stdint.h>

// A real-mode far address: offset and segment.
struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};

// Register set of one software interrupt, in and out. Fields that a call
// does not set stay 0. Where a call takes the program's own data, the
// pointer fields carry it: the DOS build loads DS:DX, ES:DI or ES:SI from
// them, the host build reads the data directly.
struct Registers {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
    uint32_t esi = 0;
    uint32_t edi = 0;
    uint16_t ds = 0;
    uint16_t es = 0;
    bool carry = false;
    const void* dataAtDsDx = nullptr;  // overrides DS and DX when set
    void* dataAtEsDi = nullptr;  // overrides ES and DI when set
    void* dataAtEsSi = nullptr;  // overrides ES and SI when set (INT 15h AH = 87h's GDT)
};

// The halves of a 32-bit register, as the processor names them: of EAX,
// AX is bits 15..0, AH bits 15..8 and AL bits 7..0. Setting a half leaves
// the rest of the register as it was.
constexpr uint16_t Low16(uint32_t reg) {
    return static_cast<uint16_t>(reg);
}
constexpr uint8_t High8(uint32_t reg) {
    return static_cast<uint8_t>(reg >> 8);
}
constexpr uint8_t Low8(uint32_t reg) {
    return static_cast<uint8_t>(reg);
}
constexpr void SetLow16(uint32_t& reg, uint16_t value) {
    reg = (reg & 0xFFFF0000u) | value;
}
constexpr void SetHigh8(uint32_t& reg, uint8_t value) {
    reg = (reg & 0xFFFF00FFu) | static_cast<uint32_t>(value) << 8;
}
constexpr void SetLow8(uint32_t& reg, uint8_t value) {
    reg = (reg & 0xFFFFFF00u) | value;
}

// The halves by their names, for both sides of a BIOS or DOS call.
constexpr uint16_t Ax(const Registers& regs) { return Low16(regs.eax); }
constexpr uint8_t Ah(const Registers& regs) { return High8(regs.eax); }
constexpr uint8_t Al(const Registers& regs) { return Low8(regs.eax); }
constexpr uint16_t Bx(const Registers& regs) { return Low16(regs.ebx); }
constexpr uint8_t Bh(const Registers& regs) { return High8(regs.ebx); }
constexpr uint8_t Bl(const Registers& regs) { return Low8(regs.ebx); }
constexpr uint16_t Cx(const Registers& regs) { return Low16(regs.ecx); }
constexpr uint8_t Ch(const Registers& regs) { return High8(regs.ecx); }
constexpr uint8_t Cl(const Registers& regs) { return Low8(regs.ecx); }
constexpr uint16_t Dx(const Registers& regs) { return Low16(regs.edx); }
constexpr uint16_t Si(const Registers& regs) { return Low16(regs.esi); }
constexpr uint16_t Di(const Registers& regs) { return Low16(regs.edi); }

constexpr void SetAx(Registers& regs, uint16_t value) { SetLow16(regs.eax, value); }
constexpr void SetAh(Registers& regs, uint8_t value) { SetHigh8(regs.eax, value); }
constexpr void SetAl(Registers& regs, uint8_t value) { SetLow8(regs.eax, value); }
constexpr void SetBx(Registers& regs, uint16_t value) { SetLow16(regs.ebx, value); }
constexpr void SetBh(Registers& regs, uint8_t value) { SetHigh8(regs.ebx, value); }
constexpr void SetBl(Registers& regs, uint8_t value) { SetLow8(regs.ebx, value); }
constexpr void SetCx(Registers& regs, uint16_t value) { SetLow16(regs.ecx, value); }
constexpr void SetCh(Registers& regs, uint8_t value) { SetHigh8(regs.ecx, value); }
constexpr void SetCl(Registers& regs, uint8_t value) { SetLow8(regs.ecx, value); }
constexpr void SetDx(Registers& regs, uint16_t value) { SetLow16(regs.edx, value); }
constexpr void SetSi(Registers& regs, uint16_t value) { SetLow16(regs.esi, value); }
constexpr void SetDi(Registers& regs, uint16_t value) { SetLow16(regs.edi, value); }

// INT vector with the given registers; the registers are updated with what
// the handler left, the carry flag included.
void CallInterrupt(uint8_t vector, Registers& regs);

// 32-bit port I/O.
void OutPortDword(uint16_t port, uint32_t value);
uint32_t InPortDword(uint16_t port);
// The short pause between a configuration write and its read-back.
void IoPause();

// Real-mode memory outside the program, by segment and offset.
uint8_t ReadRealByte(uint16_t segment, uint16_t offset);
uint16_t ReadRealWord(uint16_t segment, uint16_t offset);
void WriteRealByte(uint16_t segment, uint16_t offset, uint8_t value);
// `count` bytes of `value` from segment:offset, the offset wrapping within
// the segment: what `count` calls of WriteRealByte write.
void FillRealBytes(uint16_t segment, uint16_t offset, uint8_t value, uint16_t count);

// Segment of the program segment prefix (the command tail is at 81h).
uint16_t ProgramSegmentPrefix();
