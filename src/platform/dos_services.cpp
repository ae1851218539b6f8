#include "platform/dos_services.h"

namespace {

constexpr uint8_t kDosInterrupt = 0x21;

void PrintString(const void* dollarText) {
    Registers regs;
    regs.eax = 0x0900;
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
    regs.eax = 0x3306;
    CallInterrupt(kDosInterrupt, regs);
    return static_cast<uint16_t>(regs.ebx);
}

FarPointer GetDbcsLeadByteTable() {
    Registers regs;
    regs.eax = 0x6300;
    regs.ds = 0;
    regs.esi = 0;
    CallInterrupt(kDosInterrupt, regs);
    return FarPointer{static_cast<uint16_t>(regs.esi), regs.ds};
}

bool AllocateMemory(uint16_t paragraphs, uint16_t& segment) {
    Registers regs;
    regs.eax = 0x4800;
    regs.ebx = paragraphs;
    CallInterrupt(kDosInterrupt, regs);
    if (regs.carry) {
        return false;
    }
    segment = static_cast<uint16_t>(regs.eax);
    return true;
}

void TerminateWithReturnCode(uint8_t code) {
    Registers regs;
    regs.eax = 0x4C00u | code;
    CallInterrupt(kDosInterrupt, regs);
    // DOS does not come back from this call.
    for (;;) {
        asm volatile("");
    }
}
