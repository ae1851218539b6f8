// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Configuration mechanism #1 on the simulated PC: the address at 0CF8h, the
// data at 0CFCh, and what a write does to the function it reaches.
#include <gtest/gtest.h>

#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"
#include "platform/seam/seam.h"

namespace {

constexpr uint16_t kAddressPort = 0x0CF8;
constexpr uint16_t kDataPort = 0x0CFC;

uint32_t Address(unsigned bus, unsigned device, unsigned function, unsigned offset) {
    return 0x80000000u | bus << 16 | device << 11 | function << 8 | offset;
}

// Write, then read back, as the program's one write does.
uint32_t WriteAndReadBack(uint32_t address, uint32_t value) {
    OutPortDword(kAddressPort, address);
    OutPortDword(kDataPort, value);
    IoPause();
    return InPortDword(kDataPort);
}

// The dword as the BIOS reads it; 0xDEAD0087 when the read fails.
uint32_t BiosDword(uint16_t address, uint16_t offset) {
    Registers regs;
    regs.eax = 0xB10A;
    regs.ebx = address;
    regs.edi = offset;
    CallInterrupt(0x1A, regs);
    return regs.carry ? 0xDEAD0000u | Ah(regs) : regs.ecx;
}

// 01:02.0 gives 16 bytes (Command 0007h, Status FBB0h: all six error bits,
// and Capabilities, 66 MHz, fast back-to-back and DEVSEL medium, which are
// no error bits); 00:00.0 gives only its IDs.
const char kMachine[] =
    "01:02.0 Network\n"
    "00: 86 80 0e 10 07 00 b0 fb 03 00 00 02 00 00 00 00\n"
    "00:00.0 Host bridge, lspci -x cut short\n"
    "00: 86 80 37 12\n";

class ConfigPortsTest : public ::testing::Test {
protected:
    SimulatedPc pc{MachineFromText(kMachine)};
};

TEST_F(ConfigPortsTest, CommandTakesTheValueAndStatusErrorBitsClearWhenWrittenAsOne) {
    struct Case {
        uint32_t written, readBack;
        const char* what;
    } const cases[] = {
        {0x00000146, 0xFBB00146, "Status written as 0: nothing cleared"},
        {0x81000007, 0x7AB00007, "bits 15 and 8 cleared"},
        {0xF9000000, 0x02B00000, "all six error bits cleared"},
        {0x06F0FFFF, 0xFBB0FFFF, "1s in the other Status bits change nothing"},
    };
    for (const Case& c : cases) {
        SimulatedPc fresh(MachineFromText(kMachine));
        EXPECT_EQ(WriteAndReadBack(Address(1, 2, 0, 0x04), c.written), c.readBack) << c.what;
        EXPECT_EQ(BiosDword(0x0110, 0x04), c.readBack) << c.what;
    }
}

TEST_F(ConfigPortsTest, OtherRegistersAreReplaced) {
    EXPECT_EQ(WriteAndReadBack(Address(1, 2, 0, 0x08), 0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(BiosDword(0x0110, 0x08), 0xFFFFFFFFu);
    EXPECT_EQ(WriteAndReadBack(Address(1, 2, 0, 0x00), 0x12345678), 0x12345678u);
    EXPECT_EQ(BiosDword(0x0110, 0x00), 0x12345678u);
    EXPECT_EQ(BiosDword(0x0110, 0x04), 0xFBB00007u);  // its neighbour kept
}

TEST_F(ConfigPortsTest, WrittenBytesCountAsGiven) {
    EXPECT_EQ(BiosDword(0x0000, 0x04), 0xDEAD0087u);
    EXPECT_EQ(BiosDword(0x0110, 0x40), 0xDEAD0087u);
    WriteAndReadBack(Address(0, 0, 0, 0x04), 0x00000006);
    WriteAndReadBack(Address(1, 2, 0, 0x40), 0xA5A5A5A5);
    EXPECT_EQ(BiosDword(0x0110, 0x40), 0xA5A5A5A5u);
    // Status was not given: its bits read as ones, none written as 1 is cleared
    EXPECT_EQ(BiosDword(0x0000, 0x04), 0xFFFF0006u);
}

TEST_F(ConfigPortsTest, WritesThatReachNoFunction) {
    // a function that does not exist: dropped, read-back all ones
    EXPECT_EQ(WriteAndReadBack(Address(1, 3, 0, 0x04), 0x00000007), 0xFFFFFFFFu);
    EXPECT_EQ(BiosDword(0x0118, 0x04), 0xFFFFFFFFu);  // still absent
    EXPECT_EQ(pc.Model().FunctionCount(), 2u);
    // without the enable bit nothing is addressed
    EXPECT_EQ(WriteAndReadBack(Address(1, 2, 0, 0x04) & 0x7FFFFFFF, 0x00000000), 0xFFFFFFFFu);
    EXPECT_EQ(BiosDword(0x0110, 0x04), 0xFBB00007u);
}

TEST_F(ConfigPortsTest, AddressKeepsItsLowBitsButTheDwordIsAligned) {
    EXPECT_EQ(WriteAndReadBack(Address(1, 2, 0, 0x06), 0x00000147), 0xFBB00147u);
    EXPECT_EQ(InPortDword(kAddressPort), 0x80011006u);
    EXPECT_EQ(InPortDword(0x0080), 0xFFFFFFFFu);  // no other port answers
}

}  // namespace
