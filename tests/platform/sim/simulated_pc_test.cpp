// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The simulated PC itself: the command tail in the program segment prefix,
// the PC-98 ROM word, which PC the seam reaches, and the output.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/seam/dos_services.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"
#include "platform/seam/seam.h"

namespace {

// The tail as DOS leaves it: length at 80h, bytes from 81h up to the CR.
struct Tail {
    unsigned length;
    std::string text;
    bool carriageReturn;
};

Tail ReadTail() {
    const uint16_t prefix = ProgramSegmentPrefix();
    Tail tail{ReadRealByte(prefix, 0x80), "", false};
    for (uint16_t offset = 0x81; offset < 0x100; ++offset) {
        const char c = static_cast<char>(ReadRealByte(prefix, offset));
        if (c == '\r') {
            tail.carriageReturn = true;
            break;
        }
        tail.text.push_back(c);
    }
    return tail;
}

TEST(SimulatedPcTest, CommandWordsBecomeTheTailAsDosMakesIt) {
    const std::string longWord(200, 'v');
    struct Case {
        std::vector<std::string> words;
        std::string tail;
    } const cases[] = {
        {{}, ""},
        {{"-v"}, " -v"},
        {{"-b", "x,y", "-R"}, " -b x,y -R"},
        {{std::string(125, 'a')}, " " + std::string(125, 'a')},  // 126 in all: kept
        {{std::string(126, 'a')}, " " + std::string(125, 'a')},
        {{"-v", longWord}, " -v " + longWord.substr(0, 122)},
    };
    for (const Case& c : cases) {
        SimulatedPc pc(MachineFromText(""));
        pc.SetCommandWords(c.words);
        const Tail tail = ReadTail();
        EXPECT_EQ(tail.text, c.tail);
        EXPECT_EQ(tail.length, c.tail.size());
        EXPECT_TRUE(tail.carriageReturn) << c.tail;
    }
}

TEST(SimulatedPcTest, NewPcHasAnEmptyTailAndRawTailsGoInAsTheyAre) {
    SimulatedPc pc(MachineFromText(""));
    Tail tail = ReadTail();
    EXPECT_EQ(tail.length, 0u);
    EXPECT_EQ(tail.text, "");
    EXPECT_TRUE(tail.carriageReturn);

    pc.SetRawCommandTail("  -b\t\x01\rjunk");
    tail = ReadTail();
    EXPECT_EQ(tail.text, "  -b\t\x01");
    EXPECT_EQ(tail.length, 6u);

    // no CR at all: 127 bytes fill the prefix to its end
    pc.SetRawCommandTail(std::string(200, 'x'));
    tail = ReadTail();
    EXPECT_EQ(tail.text, std::string(127, 'x'));
    EXPECT_FALSE(tail.carriageReturn);
}

TEST(SimulatedPcTest, RomWordAtF8E8IdentifiesAPc98) {
    struct Case {
        const char* machine;
        uint16_t word;
    } const cases[] = {{"machine pc98\n", 0x2198}, {"machine pcat\n", 0x0000}, {"", 0x0000}};
    for (const Case& c : cases) {
        SimulatedPc pc(MachineFromText(c.machine));
        EXPECT_EQ(ReadRealWord(0xF8E8, 0x0000), c.word) << c.machine;
        EXPECT_EQ(ReadRealByte(0xF000, 0x8E80), c.word & 0xFF) << c.machine;  // the same byte
    }
}

TEST(SimulatedPcTest, RealMemoryIsReadAndWrittenBySegmentAndOffset) {
    SimulatedPc pc(MachineFromText(""));
    WriteRealByte(0x1234, 0x0005, 0xAB);
    EXPECT_EQ(ReadRealByte(0x1230, 0x0045), 0xAB);  // 12345h either way
    WriteRealByte(0x1234, 0x0006, 0xCD);
    EXPECT_EQ(ReadRealWord(0x1234, 0x0005), 0xCDAB);
    WriteRealByte(0xFFFF, 0x0010, 0x5A);  // past 1 MB wraps to 0
    EXPECT_EQ(ReadRealByte(0x0000, 0x0000), 0x5A);
}

TEST(SimulatedPcTest, Int1FhIsNoPciBiosCallOnAPcAt) {
    SimulatedPc pc(
        MachineFromText("routing entry=00,08,61,f8,de,62,f8,de,63,f8,de,60,f8,de,00,00\n"));
    Registers regs;
    regs.eax = 0xCC0E;
    regs.ebx = 0;
    regs.ds = 0xD800;
    CallInterrupt(0x1F, regs);
    EXPECT_EQ(regs.eax, 0xCC0Eu);
    EXPECT_FALSE(regs.carry);
}

TEST(SimulatedPcTest, TheSeamReachesTheNewestPcUntilItGoes) {
    SimulatedPc outer(MachineFromText("dos version=7.10\n"));
    {
        SimulatedPc inner(MachineFromText("dos version=5.00\n"));
        EXPECT_EQ(GetTrueVersion(), 0x0005);
        PrintDollarText("inner$");
        EXPECT_EQ(inner.Output(), "inner");
    }
    EXPECT_EQ(GetTrueVersion(), 0x0A07);
    EXPECT_EQ(outer.Output(), "");
}

uint16_t versionSeen = 0;

void ReadVersionAndPrint() {
    versionSeen = GetTrueVersion();
    PrintDollarText("ran$");
}

TEST(SimulatedPcTest, TheSeamServesThePcWhoseRunItIs) {
    SimulatedPc older(MachineFromText("dos version=7.10\n"));
    SimulatedPc newer(MachineFromText("dos version=5.00\n"));
    EXPECT_EQ(older.Run(ReadVersionAndPrint), 0);
    EXPECT_EQ(versionSeen, 0x0A07);
    EXPECT_EQ(older.Output(), "ran");
    EXPECT_EQ(newer.Output(), "");
    EXPECT_EQ(newer.Run(ReadVersionAndPrint), 0);
    EXPECT_EQ(versionSeen, 0x0005);
    EXPECT_EQ(newer.Output(), "ran");
    // after a run, calls outside any run reach the newest PC again
    EXPECT_EQ(GetTrueVersion(), 0x0005);
}

// The run of an older PC hands the seam back to the newest one, not to the
// PC that ran.
TEST(SimulatedPcTest, AfterAnOlderPcRunsTheSeamReachesTheNewest) {
    SimulatedPc older(MachineFromText("dos version=7.10\n"));
    SimulatedPc newer(MachineFromText("dos version=5.00\n"));
    EXPECT_EQ(older.Run(ReadVersionAndPrint), 0);
    EXPECT_EQ(versionSeen, 0x0A07);
    EXPECT_EQ(GetTrueVersion(), 0x0005);
}

TEST(SimulatedPcTest, PcsMayGoInAnyOrder) {
    auto first = std::make_unique<SimulatedPc>(MachineFromText("dos version=7.10\n"));
    auto second = std::make_unique<SimulatedPc>(MachineFromText("dos version=5.00\n"));
    auto third = std::make_unique<SimulatedPc>(MachineFromText("dos version=6.22\n"));
    second.reset();
    EXPECT_EQ(GetTrueVersion(), 0x1606);
    third.reset();
    EXPECT_EQ(GetTrueVersion(), 0x0A07);  // not the PC that went first
    first.reset();
    EXPECT_DEATH(GetTrueVersion(), "no SimulatedPc in place");
}

// One function with its Command and Status dword given: -p reads it and
// writes it back through mechanism #1 with parity error response set; the
// slots without a function read all ones and get no write.
TEST(SimulatedPcTest, PortWritesOfARunAreRecorded) {
    SimulatedPc pc(MachineFromText("00:00.0 x\n00: 86 80 37 12 06 00 80 02\n"));
    pc.RecordPortWrites();
    pc.SetCommandWords({"-p"});
    EXPECT_EQ(pc.Run(), 0);
    const std::vector<PortWrite>& writes = pc.PortWrites();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].port, 0xCF8);
    EXPECT_EQ(writes[0].value, 0x80000004u);
    EXPECT_EQ(writes[1].port, 0xCFC);
    EXPECT_EQ(writes[1].value, 0x02800046u);
    pc.RecordPortWrites();  // begun again: empty
    pc.SetCommandWords({"-v"});
    EXPECT_EQ(pc.Run(), 0);
    EXPECT_TRUE(pc.PortWrites().empty());
}

TEST(SimulatedPcTest, OutputSinkGetsLargeBlocksAndOutputKeepsTheRest) {
    SimulatedPc pc(MachineFromText(""));
    std::string sunk;
    int blocks = 0;
    pc.SetOutputSink([&](std::string_view block) {
        sunk.append(block);
        ++blocks;
    });
    std::string line(99, 'x');
    line += '$';
    for (int i = 0; i < 30000; ++i) {  // about 3 MB
        PrintDollarText(line.c_str());
    }
    EXPECT_GE(blocks, 2);
    EXPECT_LE(blocks, 3);
    EXPECT_EQ(sunk.size() + pc.Output().size(), 30000u * 99);
    EXPECT_EQ(sunk.find_first_not_of('x'), std::string::npos);
}

}  // namespace
