// The seam between the program and the machine: exactly what a real-mode DOS
// program has. The DOS build implements it with real instructions; the host
// build implements it over a simulated PC.
#pragma once
#include <stdint.h>

// A real-mode far address: offset and segment.
struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};

// Register set of one software interrupt, in and out. Fields that a call
// does not set stay 0. Where a call takes the program's own data, the
// pointer fields carry it: the DOS build loads DS:DX or ES:DI from them,
// the host build reads the data directly.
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
};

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

// Segment of the program segment prefix (the command tail is at 81h).
uint16_t ProgramSegmentPrefix();
