// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Core side of the seam: the DOS services, each one INT 21h call through the seam.
#include "platform/seam/dos_services.h"

#include "platform/seam/dos_functions.h"

namespace {

using namespace DosFunction;

constexpr uint8_t kReadOnlyAccess = 0x00;
// The segment of the environment block, in the program segment prefix.
constexpr uint16_t kEnvironmentSegmentOffset = 0x2C;

void PrintString(const void* dollarText) {
    Registers regs;
    SetAh(regs, kPrintString);
    regs.dataAtDsDx = dollarText;
    CallInterrupt(kDosInterrupt, regs);
}

}  // namespace

uint16_t PrintText(char* text) {
    uint16_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    text[length] = '$';
    PrintString(text);
    text[length] = '\0';
    return length;
}

void PrintDollarText(const char* text) {
    PrintString(text);
}

uint16_t GetTrueVersion() {
    Registers regs;
    SetAx(regs, kGetTrueVersion);
    CallInterrupt(kDosInterrupt, regs);
    return Bx(regs);
}

FarPointer GetDbcsLeadByteTable() {
    Registers regs;
    SetAx(regs, kGetDbcsLeadByteTable);
    regs.ds = 0;
    SetSi(regs, 0);
    CallInterrupt(kDosInterrupt, regs);
    return FarPointer{Si(regs), regs.ds};
}

bool AllocateMemory(uint16_t paragraphs, uint16_t& segment) {
    Registers regs;
    SetAh(regs, kAllocateMemory);
    SetBx(regs, paragraphs);
    CallInterrupt(kDosInterrupt, regs);
    if (regs.carry) {
        return false;
    }
    segment = Ax(regs);
    return true;
}

uint8_t GetDosVersion() {
    Registers regs;
    SetAh(regs, kGetDosVersion);
    CallInterrupt(kDosInterrupt, regs);
    return Al(regs);
}

uint16_t EnvironmentSegment() {
    return ReadRealWord(ProgramSegmentPrefix(), kEnvironmentSegmentOffset);
}

namespace {

Registers fileRegisters;

// One call of the file functions, which all take AX, BX, CX and DS:DX;
// the registers as DOS left them, until the next call.
const Registers& FileCall(uint16_t ax, uint16_t bx, uint16_t cx, FarPointer dsDx, const void* data) {
    Registers& regs = fileRegisters;
    regs = Registers{};
    SetAx(regs, ax);
    SetBx(regs, bx);
    SetCx(regs, cx);
    SetDx(regs, dsDx.offset);
    regs.ds = dsDx.segment;
    regs.dataAtDsDx = data;
    CallInterrupt(kDosInterrupt, regs);
    return regs;
}

constexpr uint16_t FunctionAndCode(uint8_t function, uint8_t al) {
    return static_cast<uint16_t>(function << 8 | al);
}

}  // namespace

bool OpenFile(const char* path, uint16_t& handle) {
    const Registers& regs = FileCall(FunctionAndCode(kOpenFile, kReadOnlyAccess), 0, 0, {}, path);
    handle = Ax(regs);
    return !regs.carry;
}

bool ReadFile(uint16_t handle, void* data, FarPointer buffer, uint16_t count, uint16_t& read) {
    const Registers& regs = FileCall(FunctionAndCode(kReadFile, 0), handle, count, buffer, data);
    read = Ax(regs);
    return !regs.carry && read <= count;
}

bool SeekFile(uint16_t handle, uint8_t origin, uint32_t distance, uint32_t& position) {
    const FarPointer low{static_cast<uint16_t>(distance), 0};
    const Registers& regs = FileCall(FunctionAndCode(kSeekFile, origin), handle,
                                    static_cast<uint16_t>(distance >> 16), low, nullptr);
    position = static_cast<uint32_t>(Dx(regs)) << 16 | Ax(regs);
    return !regs.carry;
}

void CloseFile(uint16_t handle) {
    FileCall(FunctionAndCode(kCloseFile, 0), handle, 0, {}, nullptr);
}

void TerminateWithReturnCode(uint8_t code) {
    Registers regs;
    SetAh(regs, kTerminateWithReturnCode);
    SetAl(regs, code);
    CallInterrupt(kDosInterrupt, regs);
    // DOS does not come back from this call.
    for (;;) {
        asm volatile("");
    }
}
