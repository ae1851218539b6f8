// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Core side of the seam: the DOS services, each one INT 21h call through the seam.
#include "platform/dos_services.h"

#include "platform/dos_functions.h"

namespace {

using namespace DosFunction;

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
