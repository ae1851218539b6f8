// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The simulated firmware's ACPI tables and INT 15h AH = 87h: the RSDP found
// as on a PC, the RSDT and MCFG it leads to with valid checksums, the ECAM
// window read from the machine's bytes, and the copies that must fail.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/machine_file/machine_file.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/seam/seam.h"
#include "platform/sim/simulated_pc.h"

namespace {

constexpr uint16_t kBuffer = 0x3000;  // a segment of the program's conventional memory

// Descriptors 2 (source) and 3 (target) of the caller's table: limit FFFFh,
// base bits 23..0, rights 93h, base bits 31..24 in byte 7.
void SetDescriptor(uint8_t* table, unsigned index, uint32_t base) {
    uint8_t* d = table + index * 8;
    d[0] = d[1] = 0xFF;
    d[2] = static_cast<uint8_t>(base);
    d[3] = static_cast<uint8_t>(base >> 8);
    d[4] = static_cast<uint8_t>(base >> 16);
    d[5] = 0x93;
    d[7] = static_cast<uint8_t>(base >> 24);
}

Registers Move(uint32_t source, uint32_t target, uint16_t words) {
    uint8_t table[48] = {};
    SetDescriptor(table, 2, source);
    SetDescriptor(table, 3, target);
    Registers regs;
    regs.eax = 0x8700;
    regs.ecx = words;
    regs.dataAtEsSi = table;
    CallInterrupt(0x15, regs);
    return regs;
}

// `count` bytes from physical `address`, through the BIOS, or none when the
// copy fails.
std::vector<uint8_t> Read(uint32_t address, uint16_t count) {
    const Registers regs = Move(address, uint32_t{kBuffer} << 4, static_cast<uint16_t>((count + 1) / 2));
    EXPECT_FALSE(regs.carry);
    std::vector<uint8_t> bytes;
    if (regs.carry) {
        return bytes;
    }
    for (uint16_t i = 0; i < count; ++i) {
        bytes.push_back(ReadRealByte(kBuffer, i));
    }
    return bytes;
}

uint32_t Dword(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

uint8_t Sum(const std::vector<uint8_t>& bytes) {
    uint8_t sum = 0;
    for (uint8_t b : bytes) {
        sum = static_cast<uint8_t>(sum + b);
    }
    return sum;
}

// The RSDP's linear address, searched where ACPI has a PC put it (the
// EBDA's first kilobyte, then E0000h-FFFFFh on 16-byte boundaries), or 0.
uint32_t FindRsdp() {
    for (uint32_t at = 0xE0000; at < 0x100000; at += 16) {
        bool match = true;
        for (unsigned i = 0; i < 8 && match; ++i) {
            match = ReadRealByte(static_cast<uint16_t>(at >> 4), static_cast<uint16_t>(i)) ==
                    static_cast<uint8_t>("RSD PTR "[i]);
        }
        if (match) {
            return at;
        }
    }
    return 0;
}

struct Tables {
    std::vector<uint8_t> rsdp, rsdt, mcfg;
};

// The chain from the RSDP, each table read whole by its length.
Tables ReadTables() {
    Tables tables;
    const uint32_t rsdp = FindRsdp();
    if (rsdp == 0) {
        return tables;
    }
    for (uint16_t i = 0; i < 20; ++i) {
        tables.rsdp.push_back(ReadRealByte(static_cast<uint16_t>(rsdp >> 4), i));
    }
    const uint32_t rsdtAddress = Dword(tables.rsdp, 16);
    tables.rsdt = Read(rsdtAddress, static_cast<uint16_t>(Dword(Read(rsdtAddress, 8), 4)));
    if (tables.rsdt.size() >= 40) {
        const uint32_t mcfgAddress = Dword(tables.rsdt, 36);
        tables.mcfg = Read(mcfgAddress, static_cast<uint16_t>(Dword(Read(mcfgAddress, 8), 4)));
    }
    return tables;
}

TEST(AcpiFirmwareTest, TheRsdpLeadsToTheRsdtAndTheMcfgOfTheMcfgLine) {
    const struct Case {
        const char* machine;
        bool mcfg;
        uint32_t base;
        uint8_t start, end;
    } cases[] = {
        {"mcfg base=0xb0000000 start=0 end=63\n", true, 0xB0000000, 0, 63},
        // a window over where the tables would lie low: they go elsewhere
        {"mcfg base=0x00000000 start=0 end=255\n", true, 0, 0, 255},
        {"00:00.0 x\n100: 01 00 01 00\n", true, 0xE0000000, 0, 255},  // the default
        {"00:00.0 x\n00: 86 80\n", false, 0, 0, 0},                     // none: an RSDT alone
        {"mcfg present=no\n", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        SimulatedPc pc(MachineFromText(c.machine));
        const Tables tables = ReadTables();
        ASSERT_EQ(tables.rsdp.size(), 20u);
        EXPECT_EQ(Sum(tables.rsdp), 0);
        EXPECT_EQ(tables.rsdp[15], 0) << "ACPI 1.0 form";
        ASSERT_GE(tables.rsdt.size(), 36u);
        EXPECT_EQ(std::string(tables.rsdt.begin(), tables.rsdt.begin() + 4), "RSDT");
        EXPECT_EQ(Sum(tables.rsdt), 0);
        EXPECT_EQ(tables.rsdt.size(), c.mcfg ? 40u : 36u);
        if (!c.mcfg) {
            continue;
        }
        ASSERT_EQ(tables.mcfg.size(), 60u);
        EXPECT_EQ(std::string(tables.mcfg.begin(), tables.mcfg.begin() + 4), "MCFG");
        EXPECT_EQ(Sum(tables.mcfg), 0);
        EXPECT_EQ(Dword(tables.mcfg, 44), c.base);
        EXPECT_EQ(Dword(tables.mcfg, 48), 0u) << "base bits 63..32";
        EXPECT_EQ(tables.mcfg[52] | tables.mcfg[53] << 8, 0) << "segment group 0";
        EXPECT_EQ(tables.mcfg[54], c.start);
        EXPECT_EQ(tables.mcfg[55], c.end);
    }
}

TEST(AcpiFirmwareTest, AMachineWithoutAcpiHasNoRsdpAndALiveMcfgIsServedAsItIs) {
    MachineModel model = MachineFromText("");
    model.acpi = false;
    {
        SimulatedPc pc(std::move(model));
        EXPECT_EQ(FindRsdp(), 0u);
    }
    MachineModel live = MachineFromText("");
    live.ownMcfgTable = {'M', 'C', 'F', 'G', 8, 0, 0, 0};  // as the system gave it, damaged or not
    SimulatedPc pc(std::move(live));
    const Tables tables = ReadTables();
    ASSERT_EQ(tables.mcfg.size(), 8u);
    EXPECT_EQ(tables.mcfg[4], 8);
}

// The window, from the format: a function's page holds its bytes, FFh for
// one of the first 256 it does not give and 00h above; a function that does
// not exist reads FFh; outside the window's buses 00h.
TEST(BlockMoveTest, TheWindowReadsTheMachinesBytes) {
    SimulatedPc pc(MachineFromText("mcfg base=0xc0000000 start=0 end=1\n"
                                   "00:00.0 host\n00: 86 80 57 0d\n100: 01 00 01 14\n"
                                   "01:03.2 card\nfc: aa bb cc dd\nffe: 12 34\n"));
    const struct Case {
        uint32_t address;
        std::vector<uint8_t> expected;
    } cases[] = {
        {0xC0000000, {0x86, 0x80, 0x57, 0x0D, 0xFF, 0xFF}},
        {0xC00000FE, {0xFF, 0xFF, 0x01, 0x00, 0x01, 0x14, 0x00, 0x00}},
        {0xC0000FFC, {0x00, 0x00, 0x00, 0x00}},
        {0xC0008000, {0xFF, 0xFF, 0xFF, 0xFF}},                  // 00:01.0 does not exist
        {0xC011A0FC, {0xAA, 0xBB, 0xCC, 0xDD, 0x00, 0x00}},      // 01:03.2 = 1 MB + 1A000h
        {0xC011AFFC, {0x00, 0x00, 0x12, 0x34}},
        {0xC0200000, {0x00, 0x00}},                              // bus 2: outside the window
        {0xBFFFFFFE, {0x00, 0x00, 0x86, 0x80}},                  // a copy across its start
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.address, static_cast<uint16_t>(c.expected.size())), c.expected)
            << std::hex << c.address;
    }
}

TEST(BlockMoveTest, ACopyOutsideTheProgramsMemoryFailsAndWritesNothing) {
    SimulatedPc pc(MachineFromText("mcfg\n00:00.0 x\n00: 86 80\n"));
    WriteRealByte(0x0700, 0x0000, 0x5A);
    WriteRealByte(0x9FFF, 0x000E, 0x5A);
    const struct Case {
        const char* what;
        uint32_t target;
        uint16_t words;
    } cases[] = {
        {"below the program", 0x7000, 1},
        {"running past the end of conventional memory", 0x9FFFE, 2},
        {"above 1 MB", 0x100000, 1},
        {"in the window", 0xE0000000, 1},
    };
    for (const Case& c : cases) {
        const Registers regs = Move(0xE0000000, c.target, c.words);
        EXPECT_TRUE(regs.carry) << c.what;
        EXPECT_EQ(Ah(regs), 0x02) << c.what;
    }
    EXPECT_EQ(ReadRealByte(0x0700, 0x0000), 0x5A);
    EXPECT_EQ(ReadRealByte(0x9FFF, 0x000E), 0x5A);
    ASSERT_EQ(pc.BlockMoves().size(), 4u);
    EXPECT_FALSE(pc.BlockMoves()[1].done);
    EXPECT_EQ(pc.BlockMoves()[1].target, 0x9FFFEu);
    EXPECT_EQ(pc.BlockMoves()[1].bytes, 4u);
    // the last word of conventional memory is the program's
    EXPECT_FALSE(Move(0xE0000000, 0x9FFFE, 1).carry);
    EXPECT_EQ(ReadRealWord(0x9FFF, 0x000E), 0x8086);
}

TEST(BlockMoveTest, TheTableAtEsSiInMemoryOtherFunctionsAndAFailingBios) {
    SimulatedPc pc(MachineFromText("mcfg\n00:00.0 x\n00: 86 80\n"));
    uint8_t table[48] = {};
    SetDescriptor(table, 2, 0xE0000000);
    SetDescriptor(table, 3, uint32_t{kBuffer} << 4);
    for (uint16_t i = 0; i < sizeof table; ++i) {
        WriteRealByte(0x2000, static_cast<uint16_t>(0x10 + i), table[i]);
    }
    Registers regs;
    regs.eax = 0x8700;
    regs.ecx = 1;
    regs.es = 0x2000;
    regs.esi = 0x10;
    CallInterrupt(0x15, regs);
    EXPECT_FALSE(regs.carry);
    EXPECT_EQ(Ah(regs), 0x00);
    EXPECT_EQ(ReadRealWord(kBuffer, 0), 0x8086);

    Registers other;
    other.eax = 0x8800;  // not simulated
    CallInterrupt(0x15, other);
    EXPECT_TRUE(other.carry);
    EXPECT_EQ(Ah(other), 0x86);

    pc.Model().blockMoveError = 0x03;
    const Registers failed = Move(0xE0000000, uint32_t{kBuffer} << 4, 1);
    EXPECT_TRUE(failed.carry);
    EXPECT_EQ(Ah(failed), 0x03);
}

// A live machine's bytes at 100h and above come through its hook, once,
// when the window is first read there.
TEST(BlockMoveTest, AnExtendedSpaceIsFilledOnceWhenTheWindowFirstNeedsIt) {
    MachineModel model = MachineFromText("mcfg\n");
    unsigned fills = 0;
    ConfigSpace& space = model.Add(0x0010);
    space.Give(0x00, 0x86);
    space.extendedPending = true;
    // The hook gets the model as it is when it is called: here moved into the PC.
    model.extendedFill = [&](MachineModel& owner, BusDevFn address, ConfigSpace& filled) {
        ++fills;
        EXPECT_EQ(address, 0x0010);
        owner.GiveExtended(filled, 0x100, 0x0B);
    };
    SimulatedPc pc(std::move(model));
    EXPECT_EQ(Read(0xE0010000, 2), (std::vector<uint8_t>{0x86, 0xFF}));
    EXPECT_EQ(fills, 0u);
    EXPECT_EQ(Read(0xE0010100, 2), (std::vector<uint8_t>{0x0B, 0x00}));
    EXPECT_EQ(Read(0xE0010100, 2), (std::vector<uint8_t>{0x0B, 0x00}));
    EXPECT_EQ(fills, 1u);
}

}  // namespace
