// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// INT 15h of the simulated BIOS: AH = 87h, move extended memory block. The
// source may be any 32-bit address: below 1 MB the real-mode memory, then
// the firmware's ACPI tables, the ECAM window over the machine model's
// functions, and 00h everywhere else. The target must lie in the program's
// conventional memory; nothing else is ever written.
#include <cstring>

#include "pci/acpi_layout.h"
#include "platform/seam/extended_memory.h"
#include "platform/sim/pc_state.h"

namespace {

using namespace ExtendedMemory;

constexpr uint32_t kOneMegabyte = 0x100000;
constexpr uint32_t kPageBytes = 0x1000;
constexpr unsigned kConfigSpaceBytes = 0x100;

// The base of a descriptor: bits 23..0 from bytes 2-4, 31..24 from byte 7.
uint32_t DescriptorBase(const uint8_t* descriptor) {
    return static_cast<uint32_t>(descriptor[kBaseLow]) |
           static_cast<uint32_t>(descriptor[kBaseLow + 1]) << 8 |
           static_cast<uint32_t>(descriptor[kBaseLow + 2]) << 16 |
           static_cast<uint32_t>(descriptor[kBaseHigh]) << 24;
}

// The caller's descriptor table, from the program's data or from ES:SI.
void ReadTable(const PcState& pc, const Registers& regs, uint8_t (&table)[kTableBytes]) {
    if (regs.dataAtEsSi != nullptr) {
        std::memcpy(table, regs.dataAtEsSi, sizeof table);
        return;
    }
    for (uint16_t i = 0; i < kTableBytes; ++i) {
        table[i] = pc.memory.Read(regs.es, static_cast<uint16_t>(Si(regs) + i));
    }
}

// The function whose 4 KB page of the window holds `address`, when the
// window has one there.
bool WindowFunction(const McfgAnswers& mcfg, uint32_t address, BusDevFn& function) {
    if (!mcfg.present || address < mcfg.base) {
        return false;
    }
    const uint64_t place = (uint64_t{address} - mcfg.base) >> Acpi::kFunctionPageShift;
    const uint64_t bus = place >> 8;
    if (bus < mcfg.startBus || bus > mcfg.endBus) {
        return false;
    }
    function = static_cast<BusDevFn>(place);
    return true;
}

// `count` bytes of one function's page from `offset` on: the bytes the
// machine gives, FFh for one of the first 256 it does not, 00h for one at
// 100h or above; all FFh for a function that does not exist.
void ReadWindowPage(MachineModel& model, BusDevFn function, unsigned offset, uint8_t* out,
                    uint32_t count) {
    const unsigned end = offset + count;
    const ConfigSpace* space = nullptr;
    if (offset < kConfigSpaceBytes) {
        space = model.FindForWindow(function, (end < kConfigSpaceBytes ? end : kConfigSpaceBytes) - 1);
    }
    if (end > kConfigSpaceBytes) {
        space = model.FindForWindow(function, kConfigSpaceBytes);
    }
    if (space == nullptr) {
        std::memset(out, 0xFF, count);
        return;
    }
    for (unsigned at = offset; at < end;) {
        if (at < kConfigSpaceBytes) {
            *out++ = space->bytes[at++];
            continue;
        }
        // The rest of a 256-byte page of the extended space at once.
        const unsigned pageEnd = (at | 0xFF) + 1;
        const unsigned piece = (end < pageEnd ? end : pageEnd) - at;
        const uint8_t* page = model.ExtendedPageBytes(*space, at & ~0xFFu);
        if (page == nullptr) {
            std::memset(out, 0x00, piece);
        } else {
            std::memcpy(out, page + (at & 0xFF), piece);
        }
        out += piece;
        at += piece;
    }
}

uint8_t ReadMemoryByte(const PcState& pc, uint32_t address) {
    if (address < kOneMegabyte) {
        return pc.memory.Read(static_cast<uint16_t>(address >> 4), address & 15);
    }
    if (address >= pc.acpiTablesBase && address - pc.acpiTablesBase < pc.acpiTables.size()) {
        return pc.acpiTables[address - pc.acpiTablesBase];
    }
    return 0x00;
}

bool MeetsTables(const PcState& pc, uint32_t address, uint32_t count) {
    return !pc.acpiTables.empty() &&
           uint64_t{address} < uint64_t{pc.acpiTablesBase} + pc.acpiTables.size() &&
           uint64_t{address} + count > pc.acpiTablesBase;
}

// The source bytes, a 4 KB page at a time, so that each page of the window
// finds its function once. The tables come before the window: a live
// machine's MCFG, read after the tables were placed, may lay it over them.
void ReadPhysical(PcState& pc, uint32_t address, uint8_t* out, uint32_t count) {
    const McfgAnswers mcfg = pc.model.Mcfg();
    while (count > 0) {
        const uint32_t inPage = kPageBytes - (address & (kPageBytes - 1));
        const uint32_t piece = count < inPage ? count : inPage;
        BusDevFn function = 0;
        if (address >= kOneMegabyte && !MeetsTables(pc, address, piece) &&
            WindowFunction(mcfg, address, function)) {
            ReadWindowPage(pc.model, function, address & (kPageBytes - 1), out, piece);
        } else {
            for (uint32_t i = 0; i < piece; ++i) {
                out[i] = ReadMemoryByte(pc, address + i);
            }
        }
        address += piece;
        out += piece;
        count -= piece;
    }
}

// The program's conventional memory: from its segment prefix to the end of
// the memory DOS gives (the blocks it allocates lie there).
bool InProgramMemory(uint32_t target, uint32_t count) {
    const uint32_t start = uint32_t{kProgramSegment} << 4;
    const uint32_t end = uint32_t{kEndOfConventionalMemory} << 4;
    return target >= start && target <= end && count <= end - target;
}

void MoveBlock(PcState& pc, Registers& regs) {
    uint8_t table[kTableBytes];
    ReadTable(pc, regs, table);
    const uint32_t source = DescriptorBase(table + kSourceDescriptor);
    const uint32_t target = DescriptorBase(table + kTargetDescriptor);
    const uint32_t count = uint32_t{Cx(regs)} * 2;
    const bool refused = pc.model.blockMoveError != 0 || !InProgramMemory(target, count);
    pc.blockMoves.push_back(BlockMove{source, target, count, !refused});
    if (pc.model.blockMoveError != 0) {
        ReturnCode(regs, pc.model.blockMoveError);
        return;
    }
    if (refused) {
        ReturnCode(regs, kExceptionError);
        return;
    }
    if (pc.model.FillMcfg()) {
        RemakeFirmwareTables(pc);
    }
    std::vector<uint8_t> bytes(count);
    ReadPhysical(pc, source, bytes.data(), count);
    pc.memory.WriteBlock(static_cast<uint16_t>(target >> 4), target & 15, bytes.data(), count);
    ReturnCode(regs, kSuccessful);
}

}  // namespace

void SystemServicesCall(PcState& pc, Registers& regs) {
    if (Ah(regs) == kMoveBlock) {
        MoveBlock(pc, regs);
        return;
    }
    ReturnCode(regs, kFunctionNotSupported);
}
