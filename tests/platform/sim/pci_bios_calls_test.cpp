// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The simulated PCI BIOS, called through INT 1Ah with a register set as a
// real-mode program calls it.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"
#include "platform/seam/seam.h"

namespace {

// Checks the simulated PCI BIOS purely through registers: Call loads them, raises INT 1Ah and
// returns them as the BIOS left them. AX picks the function; reads take the device in BX and the
// offset in DI and answer in ECX, while a class code search takes the code in ECX and the index in
// SI. No PC is passed to Call, so a SimulatedPc must exist when it runs. The first test builds one
// for each case, and the others get a new one over kMachine from their fixture.
Registers Call(uint16_t ax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t esi = 0,
               uint32_t edi = 0) {
    Registers regs;
    regs.eax = ax;
    regs.ebx = ebx;
    regs.ecx = ecx;
    regs.esi = esi;
    regs.edi = edi;
    CallInterrupt(0x1A, regs);
    return regs;
}

TEST(PciBiosPresentTest, AnswersFromTheBiosLine) {
    // AH is the status and AL the mechanism, so status 05h with mechanism 03h gives 0503h, and
    // carry stays clear although AH is not zero. CL is the last bus: 2 from the headers in the
    // first case, but 9 in the second, where the line's own value wins over bus 2. EDX 20494350h
    // is "PCI " with its first letter in the low byte. Without a BIOS, AH is 81h and AL keeps the
    // 01h of the call.
    struct Case {
        const char* machine;
        bool carry;
        uint16_t ax, bx;
        uint8_t cl;
        uint32_t edx;
    } const cases[] = {
        // defaults; the last bus is the highest bus of any header
        {"02:00.0 x\n01:00.0 y\n", false, 0x0001, 0x0210, 2, 0x20494350},
        {"bios version=3.00 mechanism=0x03 lastbus=9 signature=0x1 status=0x05\n02:00.0 x\n", false,
         0x0503, 0x0300, 9, 0x00000001},
        {"bios present=no\n", true, 0x8101, 0x0000, 0, 0},
    };
    for (const Case& c : cases) {
        SimulatedPc pc(MachineFromText(c.machine));
        const Registers regs = Call(0xB101);
        EXPECT_EQ(regs.carry, c.carry) << c.machine;
        EXPECT_EQ(Ax(regs), c.ax) << c.machine;
        EXPECT_EQ(Bx(regs), c.bx) << c.machine;
        EXPECT_EQ(Cl(regs), c.cl) << c.machine;
        EXPECT_EQ(regs.edx, c.edx) << c.machine;
    }
}

// 00:00.0 gives 64 bytes, 00:01.0 only its first 12 (class code at
// 09h-0Bh included), 00:01.1 only 10 (its class code incomplete), 02:00.0
// comes first in the file but on a later bus; two dwords of 00:00.0 fail.
const char kMachine[] =
    "02:00.0 Ethernet\n"
    "00: ec 10 39 81 07 00 90 02 10 00 00 02\n"
    "00:00.0 Host bridge\n"
    "00: 86 80 37 12 06 00 80 22 02 00 00 06 00 00 00 00\n"
    "10: 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f\n"
    "20: 20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d 2e 2f\n"
    "30: 30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e ff\n"
    "00:01.0 Ethernet\n"
    "00: 86 80 0e 10 07 00 00 00 03 00 00 02\n"
    "00:01.1 Ethernet, class code cut short\n"
    "00: 86 80 0e 10 07 00 00 00 03 00\n"
    "fail at=00:00.0 offset=0x22\n"
    "fail at=00:00.0 offset=0x08\n";

class PciBiosCallsTest : public ::testing::Test {
protected:
    SimulatedPc pc{MachineFromText(kMachine)};
};

TEST_F(PciBiosCallsTest, ReadsOfGivenBytes) {
    // Values are little-endian: the bytes 3c 3d 3e ff at 3Ch read as FF3E3D3Ch, and the word at
    // 3Eh as FF3Eh. The offsets 3Fh, 3Eh and 3Ch are the last of each width that fit in the 64
    // given bytes.
    struct Case {
        uint16_t ax;
        uint16_t address, offset;
        uint32_t value, mask;
    } const cases[] = {
        {0xB108, 0x0000, 0x00, 0x86, 0xFF},
        {0xB108, 0x0000, 0x3F, 0xFF, 0xFF},
        {0xB109, 0x0000, 0x02, 0x1237, 0xFFFF},
        {0xB109, 0x0000, 0x3E, 0xFF3E, 0xFFFF},
        {0xB10A, 0x0000, 0x04, 0x22800006, 0xFFFFFFFF},
        {0xB10A, 0x0000, 0x3C, 0xFF3E3D3C, 0xFFFFFFFF},
        {0xB10A, 0x0200, 0x08, 0x02000010, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // ECX goes in as 0, so a value that is not zero must have come from the BIOS.
        const Registers regs = Call(c.ax, c.address, 0, 0, c.offset);
        EXPECT_FALSE(regs.carry) << std::hex << c.ax << " " << c.offset;
        EXPECT_EQ(Ah(regs), 0x00) << std::hex << c.ax << " " << c.offset;
        EXPECT_EQ(regs.ecx & c.mask, c.value) << std::hex << c.ax << " " << c.offset;
    }
}

TEST_F(PciBiosCallsTest, ReadsThatFailWithBadRegisterNumber) {
    // The offset is judged before the function is looked up: 00:02.0 (0010h) does not exist, yet a
    // bad offset there gives 87h rather than all ones. A fail line covers the whole dword around
    // its offset, so 22h also blocks the byte at 23h and the word at 20h. One missing byte is
    // enough to fail a wider read.
    struct Case {
        uint16_t ax;
        uint16_t address, offset;
        const char* why;
    } const cases[] = {
        {0xB108, 0x0000, 0x40, "a byte the file does not give"},
        {0xB10A, 0x0009, 0x08, "a dword of which two bytes are not given"},
        {0xB109, 0x0008, 0x0B, "odd word offset"},
        {0xB10A, 0x0000, 0x02, "dword offset not a multiple of 4"},
        {0xB10A, 0x0000, 0x3D, "dword offset not a multiple of 4"},
        {0xB108, 0x0000, 0x100, "offset above 0xFF"},
        {0xB108, 0x0010, 0x100, "offset above 0xFF, absent function"},
        {0xB109, 0x0010, 0x01, "odd word offset, absent function"},
        {0xB108, 0x0000, 0x23, "a byte in a fail dword"},
        {0xB109, 0x0000, 0x20, "a word in a fail dword"},
        {0xB10A, 0x0000, 0x20, "the fail dword"},
        {0xB108, 0x0000, 0x08, "the revision in a fail dword"},
    };
    for (const Case& c : cases) {
        const Registers regs = Call(c.ax, c.address, 0, 0, c.offset);
        EXPECT_TRUE(regs.carry) << c.why;
        EXPECT_EQ(Ah(regs), 0x87) << c.why;
    }
    // the dwords next to a fail dword read fine
    EXPECT_FALSE(Call(0xB10A, 0x0000, 0, 0, 0x24).carry);
    EXPECT_FALSE(Call(0xB10A, 0x0000, 0, 0, 0x1C).carry);
}

TEST_F(PciBiosCallsTest, FunctionThatDoesNotExistReadsAllOnes) {
    struct Case {
        uint16_t ax;
        uint32_t mask;
    } const cases[] = {{0xB108, 0xFF}, {0xB109, 0xFFFF}, {0xB10A, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        // An absent device on a bus in use, a bus without functions, and the highest address there
        // is (ff:1f.7). Each read succeeds, so only the value tells the caller that nothing is
        // there.
        for (const uint16_t address : {0x0010, 0x0100, 0xFFFF}) {
            const Registers regs = Call(c.ax, address, 0, 0, 0x00);
            EXPECT_FALSE(regs.carry) << address;
            EXPECT_EQ(Ah(regs), 0x00) << address;
            EXPECT_EQ(regs.ecx & c.mask, c.mask) << address;
        }
    }
}

TEST_F(PciBiosCallsTest, FindClassCodeWalksInAscendingOrder) {
    // The code is bytes 0Bh, 0Ah and 09h from high to low, without the revision at 08h: 10 00 00
    // 02 gives 020000h. The index counts matches from 0, so index 2 fails after the two Ethernet
    // functions. Code 000000h must find nothing, which it would not if the missing bytes of
    // 00:01.1 counted as zero.
    struct Case {
        uint32_t classCode;
        uint16_t index;
        uint8_t ah;
        uint16_t bx;
    } const cases[] = {
        {0x020000, 0, 0x00, 0x0008},  // 00:01.0 before 02:00.0, whatever the file order
        {0x020000, 1, 0x00, 0x0200},
        {0x020000, 2, 0x86, 0},       // 00:01.1 lacks byte 0Bh and never matches
        {0x060000, 0, 0x00, 0x0000},  // a fail dword at 08h does not hide it
        {0x060000, 1, 0x86, 0},
        {0x060100, 0, 0x86, 0},
        {0x000000, 0, 0x86, 0},
    };
    for (const Case& c : cases) {
        const Registers regs = Call(0xB103, 0, c.classCode, c.index);
        EXPECT_EQ(Ah(regs), c.ah) << std::hex << c.classCode << " " << c.index;
        EXPECT_EQ(regs.carry, c.ah != 0) << std::hex << c.classCode << " " << c.index;
        // BX carries an answer only on success, so the failing rows' 0 is not compared.
        if (c.ah == 0) {
            EXPECT_EQ(Bx(regs), c.bx) << std::hex << c.classCode << " " << c.index;
        }
    }
}

TEST_F(PciBiosCallsTest, UnknownFunctionsAndOtherServices) {
    // Functions numbered just below and above those the other tests use, and the last number
    // possible, give 81h, not the 86h of a search without a match.
    for (const uint16_t ax : {0xB102, 0xB10B, 0xB10C, 0xB1FF}) {
        const Registers regs = Call(ax);
        EXPECT_TRUE(regs.carry) << std::hex << ax;
        EXPECT_EQ(Ah(regs), 0x81) << std::hex << ax;
    }
    // INT 1Ah outside AH = B1h is not a PCI BIOS call: nothing changes
    const Registers regs = Call(0x0200, 0x1234, 0x5678);
    // The full 32-bit registers are compared, so a change in an upper half would show as well.
    EXPECT_EQ(regs.eax, 0x0200u);
    EXPECT_EQ(regs.ebx, 0x1234u);
    EXPECT_EQ(regs.ecx, 0x5678u);
    EXPECT_FALSE(regs.carry);
}

}  // namespace
