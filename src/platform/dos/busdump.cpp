// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// BUSDUMP.COM, a second DOS program over the same seam and DOS services.
// BUSDUMP.COM: prints a machine file of the PC it runs on,
// read through the PCI BIOS: what PCI_BIOS_PRESENT answers, what DOS
// answers, every present function's 256 configuration bytes, and the IRQ
// routing table with how its two GET_IRQ_ROUTING_OPTIONS calls answered;
// through the firmware's ACPI MCFG and INT 15h AH = 87h, the bytes at
// 100h-FFFh of every function that the ECAM window reaches, and the MCFG.
// It only reads: no configuration write at all, and the window is only
// read. `BUSDUMP > PC.TXT` gives a file that busroll-sim replays and
// lspci -F reads.
#include <stdint.h>

#include "pci/bios_functions.h"
#include "pci/ecam_window.h"
#include "platform/seam/dos_services.h"
#include "platform/seam/program_start.h"
#include "platform/seam/seam.h"

namespace {

using namespace PciBios;

// One output line, built piece by piece and printed at its end.
char line[128];
uint16_t lineLength = 0;

void Put(const char* text) {
    while (*text != '\0' && lineLength < sizeof(line) - 2) {
        line[lineLength++] = *text++;
    }
}

void PutHex(uint32_t value, uint16_t digits) {
    for (int16_t shift = static_cast<int16_t>((digits - 1) * 4); shift >= 0; shift -= 4) {
        line[lineLength++] = "0123456789abcdef"[(value >> shift) & 0xF];
    }
}

// Hexadecimal with the fewest digits (at least one).
void PutShortHex(uint32_t value) {
    uint16_t digits = 1;
    while (digits < 8 && (value >> (digits * 4)) != 0) {
        ++digits;
    }
    PutHex(value, digits);
}

void PutDecimal(uint32_t value, uint16_t minimumDigits) {
    char digits[10];
    uint16_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count < minimumDigits) {
        digits[count++] = '0';
    }
    while (count > 0) {
        line[lineLength++] = digits[--count];
    }
}

void EndLine() {
    line[lineLength++] = '\n';
    line[lineLength] = '\0';
    PrintText(line);
    lineLength = 0;
}

uint8_t ReturnCode(const Registers& regs) {
    return static_cast<uint8_t>(regs.eax >> 8);
}

// READ_CONFIG_BYTE / READ_CONFIG_DWORD as the program calls them; false on
// carry set or a non-zero return code.
bool ReadConfig(uint16_t function, uint16_t busDevFn, uint16_t offset, uint32_t& value) {
    Registers regs;
    regs.eax = function;
    regs.ebx = busDevFn;
    regs.edi = offset;
    CallInterrupt(kPciBiosInterrupt, regs);
    if (regs.carry || ReturnCode(regs) != 0) {
        return false;
    }
    value = regs.ecx;
    return true;
}

bool ReadDword(uint16_t busDevFn, uint16_t offset, uint32_t& value) {
    return ReadConfig(READ_CONFIG_DWORD, busDevFn, offset, value);
}

struct BiosPresence {
    bool present;
    uint16_t lastBus;
    uint16_t slotsPerBus;
};

BiosPresence PrintBiosLine() {
    Registers regs;
    regs.eax = PCI_BIOS_PRESENT;
    CallInterrupt(kPciBiosInterrupt, regs);
    if (regs.carry) {
        Put("bios present=no");
        EndLine();
        return BiosPresence{false, 0, 0};
    }
    const uint8_t mechanisms = static_cast<uint8_t>(regs.eax);
    Put("bios present=yes version=");
    PutShortHex(static_cast<uint8_t>(regs.ebx >> 8));
    Put(".");
    PutHex(static_cast<uint8_t>(regs.ebx), 2);
    Put(" mechanism=0x");
    PutHex(mechanisms, 2);
    Put(" lastbus=");
    PutDecimal(static_cast<uint8_t>(regs.ecx), 1);
    Put(" signature=0x");
    PutHex(regs.edx, 8);
    Put(" status=0x");
    PutHex(ReturnCode(regs), 2);
    EndLine();
    const bool usable = ReturnCode(regs) == 0 && regs.edx == PCI_SIGNATURE;
    const uint16_t slots = ((mechanisms & 0x03) == 0x02) ? 16 : 32;
    return BiosPresence{usable, static_cast<uint8_t>(regs.ecx), slots};
}

void PrintDosLine(bool memory) {
    const uint16_t version = GetTrueVersion();
    const FarPointer table = GetDbcsLeadByteTable();
    const bool doubleByte = ReadRealWord(table.segment, table.offset) != 0;
    Put("dos version=");
    PutDecimal(static_cast<uint8_t>(version), 1);
    Put(".");
    PutDecimal(static_cast<uint8_t>(version >> 8), 2);
    Put(doubleByte ? " dbcs=yes" : " dbcs=no");
    Put(memory ? " memory=ok" : " memory=fail");
    EndLine();
}

bool IsPc98() {
    return ReadRealWord(kPc98RomSegment, 0) == kPc98MachineWord;
}

void PutAddress(uint16_t busDevFn) {
    PutHex(busDevFn >> 8, 2);
    Put(":");
    PutHex((busDevFn >> 3) & 0x1F, 2);
    Put(".");
    PutHex(busDevFn & 0x07, 1);
}

// The device header and the 256 bytes, sixteen to a line. A dword that
// cannot be read is left out, so the replay fails to read it as well.
void PrintExtendedSpace(uint16_t busDevFn, uint32_t ids);

void PrintFunction(uint16_t busDevFn, uint32_t ids) {
    PutAddress(busDevFn);
    Put(" ");
    PutHex(ids & 0xFFFF, 4);
    Put(":");
    PutHex(ids >> 16, 4);
    EndLine();
    for (uint16_t row = 0; row < 0x100; row += 16) {
        bool started = false;
        for (uint16_t offset = row; offset < row + 16; offset += 4) {
            uint32_t value;
            if (!ReadDword(busDevFn, offset, value)) {
                if (started) {
                    EndLine();
                    started = false;
                }
                continue;
            }
            if (!started) {
                PutHex(offset, 2);
                Put(":");
                started = true;
            }
            for (uint16_t byte = 0; byte < 4; ++byte) {
                Put(" ");
                PutHex((value >> (byte * 8)) & 0xFF, 2);
            }
        }
        if (started) {
            EndLine();
        }
    }
    PrintExtendedSpace(busDevFn, ids);
    EndLine();  // a blank line ends the section
}

// The bytes at 100h-FFFh of a function that the ECAM window reaches, sixteen
// to a line, from its 4 KB page; the first function the window reaches is
// the check of the window (its first dword against the PCI BIOS's).
void PrintExtendedSpace(uint16_t busDevFn, uint32_t ids) {
    if (!WindowReaches(busDevFn)) {
        return;
    }
    static bool checked = false;
    if (!checked) {
        checked = true;
        CheckFirstDword(busDevFn, ids);
    }
    if (!WindowReaches(busDevFn) || !CopyFunctionPage(busDevFn, 0x1000)) {
        return;
    }
    for (uint16_t row = 0x100; row < 0x1000; row += 16) {
        PutHex(row, 3);
        Put(":");
        for (uint16_t offset = row; offset < row + 16; offset += 4) {
            const uint32_t value = BlockDword(offset);
            for (uint16_t byte = 0; byte < 4; ++byte) {
                Put(" ");
                PutHex((value >> (byte * 8)) & 0xFF, 2);
            }
        }
        EndLine();
    }
}

// The mcfg line: the window as the MCFG gave it, or none when the route
// failed, with its reason in a comment.
void PrintMcfgLine() {
    if (ecamWindow.status != EcamStatus::Open) {
        Put("# no ECAM window: route status ");
        PutDecimal(static_cast<uint8_t>(ecamWindow.status), 1);
        EndLine();
        Put("mcfg present=no");
        EndLine();
        return;
    }
    Put("mcfg base=0x");
    PutHex(ecamWindow.base, 8);
    Put(" start=");
    PutDecimal(ecamWindow.startBus, 1);
    Put(" end=");
    PutDecimal(ecamWindow.endBus, 1);
    EndLine();
}

// Every bus up to the last one, every device slot, and the functions that
// the Header Type of function 0 calls for (all eight when it cannot be read).
void PrintFunctions(const BiosPresence& bios) {
    for (uint16_t bus = 0; bus <= bios.lastBus; ++bus) {
        for (uint16_t device = 0; device < bios.slotsPerBus; ++device) {
            const uint16_t first = static_cast<uint16_t>((bus << 8) | (device << 3));
            uint32_t headerType = 0xFFFF;
            if (!ReadConfig(READ_CONFIG_BYTE, first, 0x0E, headerType)) {
                headerType = 0xFFFF;
            }
            const uint16_t functions = (headerType & 0x80) ? 8 : 1;
            for (uint16_t function = 0; function < functions; ++function) {
                const uint16_t busDevFn = first | function;
                uint32_t ids;
                if (ReadDword(busDevFn, 0x00, ids) && (ids & 0xFFFF) != 0xFFFF) {
                    PrintFunction(busDevFn, ids);
                }
            }
        }
    }
}

struct RouteBuffer {
    uint16_t bufferSize;
    uint16_t dataOffset;
    uint16_t dataSegment;
};

RouteBuffer routeBuffer;

// GET_IRQ_ROUTING_OPTIONS the way the program calls it: BX = 0, DS = F000h
// (on a PC-98 INT 1Fh, AX = CC0Eh, DS = D800h), ES:DI at the descriptor.
Registers CallGetIrqRoutingOptions(bool pc98) {
    Registers regs;
    regs.dataAtEsDi = &routeBuffer;
    if (pc98) {
        regs.eax = PC98_GET_IRQ_ROUTING_OPTIONS;
        regs.ds = kPc98BiosDataSegment;
        CallInterrupt(kPc98BiosInterrupt, regs);
    } else {
        regs.eax = GET_IRQ_ROUTING_OPTIONS;
        regs.ds = kBiosDataSegment;
        CallInterrupt(kPciBiosInterrupt, regs);
    }
    return regs;
}

void PrintRoutingEntries(uint16_t segment, uint16_t count) {
    for (uint16_t entry = 0; entry < count; ++entry) {
        Put("routing entry=");
        for (uint16_t i = 0; i < 16; ++i) {
            if (i != 0) {
                Put(",");
            }
            PutHex(ReadRealByte(segment, static_cast<uint16_t>(entry * 16 + i)), 2);
        }
        EndLine();
    }
}

// Returns false when the block for the table could not be allocated; the
// DOS is then one whose allocations fail.
bool PrintRouting(bool pc98) {
    routeBuffer = RouteBuffer{};
    const Registers first = CallGetIrqRoutingOptions(pc98);
    const uint16_t needed = routeBuffer.bufferSize;
    const bool goOn = ReturnCode(first) == BUFFER_TOO_SMALL && needed != 0 && needed <= 0xFFF0;
    uint16_t segment = 0;
    const bool allocated =
        goOn && AllocateMemory(static_cast<uint16_t>((needed + 15) / 16 + 1), segment);
    bool secondOk = false;
    uint16_t filled = 0;
    if (allocated) {
        routeBuffer.dataSegment = segment;
        for (uint16_t i = 0; i < needed; ++i) {
            WriteRealByte(segment, i, 0);
        }
        const Registers second = CallGetIrqRoutingOptions(pc98);
        secondOk = !second.carry;
        filled = routeBuffer.bufferSize;
        if (secondOk) {
            const uint16_t fits = needed < filled ? needed : filled;
            PrintRoutingEntries(segment, fits / 16);
        }
    }
    Put("routing first=0x");
    PutHex(ReturnCode(first), 2);
    Put(" needed=");
    PutDecimal(needed, 1);
    if (allocated) {
        Put(secondOk ? " second=ok" : " second=fail");
        Put(" filled=");
        PutDecimal(filled, 1);
    }
    EndLine();
    return allocated || !goOn;
}

}  // namespace

void ProgramStart() {
    Put("# Machine file printed through the PCI BIOS by BUSDUMP.COM");
    EndLine();
    const BiosPresence bios = PrintBiosLine();
    const bool pc98 = IsPc98();
    Put(pc98 ? "machine pc98" : "machine pcat");
    EndLine();
    if (bios.present) {
        FindEcamWindow();
        PrintFunctions(bios);
        PrintMcfgLine();
    }
    // Statements may stand in any order: the DOS line comes last, when the
    // routing table's allocation has shown whether DOS has memory to give.
    const bool memory = PrintRouting(pc98);
    PrintDosLine(memory);
    TerminateWithReturnCode(0);
}
