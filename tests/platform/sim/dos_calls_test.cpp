// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The simulated DOS through the program's own wrappers (dos_services.h), and
// through INT 21h with the registers where the wrappers leave things out.
#include <gtest/gtest.h>

#include <string>

#include "platform/seam/dos_services.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"
#include "platform/seam/seam.h"

namespace {

// Allocate memory through INT 21h, for the registers the wrapper hides.
Registers Allocate(uint16_t paragraphs) {
    Registers regs;
    regs.eax = 0x4800;
    regs.ebx = paragraphs;
    CallInterrupt(0x21, regs);
    return regs;
}

TEST(DosCallsTest, PrintStringAppendsTheTextBeforeTheDollar) {
    SimulatedPc pc(MachineFromText(""));
    char text[] = "PCI \x8c\xa4\r\n";
    EXPECT_EQ(PrintText(text), 8);
    EXPECT_STREQ(text, "PCI \x8c\xa4\r\n");  // the NUL is back in place
    PrintDollarText("done$ not this");
    EXPECT_EQ(pc.Output(), "PCI \x8c\xa4\r\ndone");
    pc.ClearOutput();
    EXPECT_EQ(pc.Output(), "");
}

TEST(DosCallsTest, PrintStringFromDsDxInMemory) {
    SimulatedPc pc(MachineFromText(""));
    const char text[] = "from memory$x";
    for (uint16_t i = 0; i < sizeof text; ++i) {
        WriteRealByte(0x2000, static_cast<uint16_t>(0x0010 + i), static_cast<uint8_t>(text[i]));
    }
    Registers regs;
    regs.eax = 0x0900;
    regs.ds = 0x2000;
    regs.edx = 0x0010;
    CallInterrupt(0x21, regs);
    EXPECT_EQ(pc.Output(), "from memory");
}

TEST(DosCallsTest, TrueVersionPutsMajorInBlAndMinorInBh) {
    struct Case {
        const char* machine;
        uint16_t bx;
    } const cases[] = {
        {"", 0x1606},  // 6.22
        {"dos version=5.50\n", 0x3205},
        {"dos version=7.10\n", 0x0A07},
        {"dos version=0.00\n", 0x0000},
    };
    for (const Case& c : cases) {
        SimulatedPc pc(MachineFromText(c.machine));
        EXPECT_EQ(GetTrueVersion(), c.bx) << c.machine;
    }
}

TEST(DosCallsTest, LeadByteTableHoldsTheShiftJisRangesOrNothing) {
    struct Case {
        const char* machine;
        uint16_t words[3];
        int count;
    } const cases[] = {
        {"dos dbcs=yes\n", {0x9F81, 0xFCE0, 0x0000}, 3},
        {"dos dbcs=no\n", {0x0000}, 1},
        {"", {0x0000}, 1},
    };
    for (const Case& c : cases) {
        SimulatedPc pc(MachineFromText(c.machine));
        const FarPointer table = GetDbcsLeadByteTable();
        EXPECT_NE(table.segment, 0) << c.machine;
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(ReadRealWord(table.segment, static_cast<uint16_t>(table.offset + 2 * i)),
                      c.words[i])
                << c.machine << " word " << i;
        }
    }
}

TEST(DosCallsTest, AllocationsLieAboveTheProgramAndApart) {
    SimulatedPc pc(MachineFromText("dos memory=ok\n"));
    uint16_t first = 0;
    uint16_t second = 0;
    ASSERT_TRUE(AllocateMemory(4097, first));
    ASSERT_TRUE(AllocateMemory(11, second));
    // a .COM program owns the 64 KB from its prefix on
    EXPECT_GE(first, ProgramSegmentPrefix() + 0x1000);
    EXPECT_GE(second, first + 4097);
    EXPECT_LE(second + 11, 0xA000);
    // more than conventional memory holds: AX = 8, BX = the largest block left
    const Registers regs = Allocate(0xFFFF);
    EXPECT_TRUE(regs.carry);
    EXPECT_EQ(Ax(regs), 8u);
    EXPECT_EQ(Bx(regs), 0xA000u - (second + 11));
}

// As on a real DOS a block is not cleared: every byte of it holds what was
// there, and in the simulated PC that is never 0.
TEST(DosCallsTest, BlocksHoldStaleBytes) {
    SimulatedPc pc(MachineFromText(""));
    for (uint16_t paragraphs : {1, 11, 4097}) {
        uint16_t segment = 0;
        ASSERT_TRUE(AllocateMemory(paragraphs, segment));
        for (uint32_t i = 0; i < paragraphs * 16u; ++i) {
            const uint16_t paragraph = static_cast<uint16_t>(segment + i / 16);
            ASSERT_NE(ReadRealByte(paragraph, static_cast<uint16_t>(i % 16)), 0)
                << paragraphs << " paragraphs, byte " << i;
        }
    }
}

TEST(DosCallsTest, EveryAllocationOfUpTo4097ParagraphsSucceeds) {
    SimulatedPc pc(MachineFromText(""));
    // more such blocks than conventional memory holds at once
    for (int i = 0; i < 20; ++i) {
        uint16_t segment = 0;
        ASSERT_TRUE(AllocateMemory(4097, segment)) << i;
        EXPECT_GE(segment, ProgramSegmentPrefix() + 0x1000) << i;
        EXPECT_LE(segment + 4097, 0xA000) << i;
    }
}

TEST(DosCallsTest, MemoryFailFailsEveryAllocation) {
    SimulatedPc pc(MachineFromText("dos memory=fail\n"));
    uint16_t segment = 0xBEEF;
    EXPECT_FALSE(AllocateMemory(1, segment));
    EXPECT_EQ(segment, 0xBEEF);
    const Registers regs = Allocate(11);
    EXPECT_TRUE(regs.carry);
    EXPECT_EQ(Ax(regs), 8u);
}

void PrintAndTerminate() {
    PrintDollarText("bye$");
    TerminateWithReturnCode(128);
}

void ReturnAtOnce() {}

TEST(DosCallsTest, TerminateEndsTheRunWithItsCode) {
    SimulatedPc pc(MachineFromText(""));
    EXPECT_EQ(pc.Run(PrintAndTerminate), 128);
    EXPECT_EQ(pc.Output(), "bye");
    EXPECT_EQ(pc.Run(ReturnAtOnce), 0);
}

uint16_t blockOfTheRun = 0;

void AllocateAndTerminate() {
    AllocateMemory(0x8000, blockOfTheRun);  // most of conventional memory
    TerminateWithReturnCode(0);
}

TEST(DosCallsTest, EachRunIsANewProcessWithAllMemoryFree) {
    SimulatedPc pc(MachineFromText(""));
    blockOfTheRun = 0;
    pc.Run(AllocateAndTerminate);
    const uint16_t first = blockOfTheRun;
    ASSERT_NE(first, 0);
    blockOfTheRun = 0;
    pc.Run(AllocateAndTerminate);
    EXPECT_EQ(blockOfTheRun, first);
}

TEST(DosCallsTest, UnknownFunctionSetsCarry) {
    SimulatedPc pc(MachineFromText(""));
    Registers regs;
    regs.eax = 0x4B00;  // load and execute a program: not served here
    CallInterrupt(0x21, regs);
    EXPECT_TRUE(regs.carry);
    EXPECT_EQ(Ax(regs), 1u);
}

}  // namespace
