// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The PCI BIOS calls against the simulated PC: success tests, sentinels and
// the mechanism #1 write.
#include <gtest/gtest.h>

#include "pci/config_write.h"
#include "pci/pci_bios.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"
#include "platform/seam/seam.h"

namespace {

// Host bridge at 00:00.0 (64 bytes), a function at 01:01.0 with a 0xFF
// register at 0x3C, and two functions of class 0C 03 00.
const char kMachine[] =
    "bios lastbus=1\n"
    "00:00.0 Host bridge\n"
    "00: 86 80 37 12 06 00 00 00 02 00 00 06 00 00 00 00\n"
    "10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "30: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00:1d.0 USB controller\n"
    "00: 86 80 34 12 00 00 00 00 01 00 03 0c 00 00 80 00\n"
    "00:1d.7 USB controller\n"
    "00: 86 80 36 12 00 00 00 00 01 00 03 0c 00 00 00 00\n"
    "01:01.0 Network controller\n"
    "00: ec 10 39 81 07 00 10 02 10 00 00 02 00 00 00 00\n"
    "10: 01 e0 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "30: 00 00 00 00 00 00 00 00 00 00 00 00 ff 01 00 00\n"
    "fail at=01:01.0 offset=0x10\n";

class PciBiosTest : public ::testing::Test {
protected:
    SimulatedPc pc{MachineFromText(kMachine)};
};

TEST(DetectPciBiosTest, InstallationCheckAnswers) {
    struct Case {
        const char* biosLine;
        uint16_t result, major, minor, mechanism, lastBus;
    } const cases[] = {
        {"bios version=2.10 mechanism=0x03 lastbus=4\n", 1, 0x02, 0x10, 1, 4},
        {"bios version=2.10 mechanism=0x01\n", 1, 0x02, 0x10, 1, 0},
        {"bios version=3.00 mechanism=0x02 lastbus=255\n", 2, 0x03, 0x00, 2, 255},
        // answers correctly but names no mechanism: filled, yet unusable
        {"bios version=2.01 mechanism=0x00 lastbus=7\n", 0, 0x02, 0x01, 0, 7},
        // a wrong signature, a non-zero status, no BIOS: all zero, last bus left alone
        {"bios signature=0x12345678 lastbus=3\n", 0, 0, 0, 0, 0xBEEF},
        {"bios status=0x01\n", 0, 0, 0, 0, 0xBEEF},
        {"bios present=no\n", 0, 0, 0, 0, 0xBEEF},
    };
    for (const Case& c : cases) {
        SimulatedPc pc(MachineFromText(c.biosLine));
        BiosInfo info{0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF};
        EXPECT_EQ(DetectPciBios(info), c.result) << c.biosLine;
        EXPECT_EQ(info.majorVersion, c.major) << c.biosLine;
        EXPECT_EQ(info.minorVersion, c.minor) << c.biosLine;
        EXPECT_EQ(info.mechanism, c.mechanism) << c.biosLine;
        EXPECT_EQ(info.lastBus, c.lastBus) << c.biosLine;
    }
}

TEST_F(PciBiosTest, ReadsWidenBytesAndGiveSentinelsOnFailure) {
    EXPECT_EQ(ReadConfigByte(0x0108, 0x3C), 0x00FF);  // a register that holds 0xFF
    EXPECT_EQ(ReadConfigByte(0x0108, 0x3D), 0x0001);
    EXPECT_EQ(ReadConfigWord(0x0000, 0x00), 0x8086);
    EXPECT_EQ(ReadConfigWord(0x0000, 0x02), 0x1237);
    EXPECT_EQ(ReadConfigDword(0x0108, 0x08), 0x02000010u);
    // bytes the file does not give
    EXPECT_EQ(ReadConfigByte(0x0000, 0x40), 0xFFFF);
    EXPECT_EQ(ReadConfigWord(0x00E8, 0x10), 0xFFFF);
    EXPECT_EQ(ReadConfigDword(0x00E8, 0x10), 0xFFFFFFFFu);
    // a `fail` dword, whatever the width of the read
    EXPECT_EQ(ReadConfigByte(0x0108, 0x12), 0xFFFF);
    EXPECT_EQ(ReadConfigDword(0x0108, 0x10), 0xFFFFFFFFu);
    // misaligned and out-of-range offsets
    EXPECT_EQ(ReadConfigWord(0x0000, 0x01), 0xFFFF);
    EXPECT_EQ(ReadConfigDword(0x0000, 0x02), 0xFFFFFFFFu);
    EXPECT_EQ(ReadConfigByte(0x0000, 0x100), 0xFFFF);
    // a function that does not exist reads all ones, so its byte is 0x00FF
    EXPECT_EQ(ReadConfigByte(0x0010, 0x0E), 0x00FF);
    EXPECT_EQ(ReadConfigWord(0x0010, 0x00), 0xFFFF);
}

TEST_F(PciBiosTest, FindClassCodeCountsMatchesInScanOrder) {
    EXPECT_EQ(FindClassCode(0x0C, 0x03, 0x00, 0), 0x00E8);  // 00:1d.0
    EXPECT_EQ(FindClassCode(0x0C, 0x03, 0x00, 1), 0x00EF);  // 00:1d.7
    EXPECT_EQ(FindClassCode(0x0C, 0x03, 0x00, 2), kNoFunction);
    EXPECT_EQ(FindClassCode(0x06, 0x00, 0x00, 0), 0x0000);
    // only the low 8 bits of sub-class and interface count
    EXPECT_EQ(FindClassCode(0x02, 0x100, 0x200, 0), 0x0108);
    EXPECT_EQ(FindClassCode(0x06, 0x01, 0x00, 0), kNoFunction);
}

TEST_F(PciBiosTest, HeaderReadThatFailsPartWayKeepsTheRestOfTheImage) {
    ConfigHeader header;
    for (uint32_t& dword : header.dword) {
        dword = 0xAAAAAAAA;
    }
    EXPECT_EQ(ReadConfigHeader(0x0108, header), 0xFFFF);  // the fifth dword (0x10) fails
    EXPECT_EQ(header.dword[0], 0x813910ECu);
    EXPECT_EQ(header.dword[1], 0x02100007u);
    EXPECT_EQ(header.dword[2], 0x02000010u);
    EXPECT_EQ(header.dword[3], 0x00000000u);
    for (int k = 4; k < 16; ++k) {
        EXPECT_EQ(header.dword[k], 0xAAAAAAAAu) << k;
    }
    EXPECT_EQ(ReadConfigHeader(0x0000, header), 0);
    EXPECT_EQ(HeaderWord(header, kDeviceId), 0x1237);
    EXPECT_EQ(header.dword[15], 0u);
}

TEST_F(PciBiosTest, ConfigWriteAddressesTheDwordThroughMechanism1) {
    // register 0x06 lies in the dword at 0x04; the write lands there
    const uint32_t readBack = WriteConfigDword(0x0108, 0x06, 0x00000147);
    EXPECT_EQ(InPortDword(kConfigAddressPort), 0x80010804u);
    EXPECT_EQ(readBack, 0x02100147u);  // Status 0x0210 kept: no error bit written as 1
    EXPECT_EQ(ReadConfigWord(0x0108, 0x04), 0x0147);
    // a write to a function that does not exist is dropped
    EXPECT_EQ(WriteConfigDword(0x0110, 0x04, 0x00000007), 0xFFFFFFFFu);
    EXPECT_EQ(ReadConfigWord(0x0110, 0x04), 0xFFFF);
}

}  // namespace
