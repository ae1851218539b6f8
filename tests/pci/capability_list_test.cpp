// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The capability reads: only dwords of 40h-FFh, each through the PCI BIOS
// once a function.
#include "pci/capability_list.h"

#include <gtest/gtest.h>

#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"
#include "run/run_state.h"

namespace {

// Asks for dwords through ReadCapabilityDword and counts the recorded interrupts, which tells a
// BIOS call from a kept answer. StartCapabilityReads names the function and has to come first,
// since a read passes only an offset. Successes and failures are both kept until the next start.
TEST(CapabilityReadsTest, EachDwordOfTheAreaIsReadOnceAndNothingOutsideIt) {
    std::string text = "00:01.0 x\n";
    // The first byte of a row is its own offset, so the dword at F0h reads 000000F0h and the one
    // at FCh reads 0.
    for (int row = 0; row < 0x100; row += 16) {
        char line[64];
        snprintf(line, sizeof line, "%02x: %02x 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n", row,
                 row);
        text += line;
    }
    SimulatedPc pc(MachineFromText(text));
    ResetRunState();
    StartCapabilityReads(0x0008);
    pc.RecordInterrupts();
    uint32_t value = 1;
    // 42h lies inside the area but off a dword boundary; 3Ch and 100h are aligned but just
    // outside.
    for (const uint16_t outside : {0x00, 0x3C, 0x3F, 0x42, 0x101, 0x100, 0xFFFC}) {
        EXPECT_FALSE(ReadCapabilityDword(outside, value)) << outside;
    }
    EXPECT_TRUE(pc.Interrupts().empty());
    for (int pass = 0; pass < 2; ++pass) {
        for (const uint16_t offset : {0x40, 0xF0, 0xFC}) {
            ASSERT_TRUE(ReadCapabilityDword(offset, value)) << offset;
            EXPECT_EQ(value, offset % 16 == 0 ? offset : 0u) << offset;
        }
    }
    ASSERT_EQ(pc.Interrupts().size(), 3u) << "each dword once";
    EXPECT_EQ(pc.Interrupts()[1].in.edi, 0xF0u);
    EXPECT_EQ(pc.Interrupts()[1].in.ebx, 0x0008u);
    // Another function's dwords are read afresh.
    StartCapabilityReads(0x0008);
    // The address is still 0008h, so it is the new start that makes 40h cost a fourth call.
    EXPECT_TRUE(ReadCapabilityDword(0x40, value));
    EXPECT_EQ(pc.Interrupts().size(), 4u);
}

TEST(CapabilityReadsTest, AFailedReadStaysFailedWithoutAnotherCall) {
    SimulatedPc pc(MachineFromText(
        "00:00.0 x\n00: 86 80 37 12 00 00 10 00 00 00 00 06 00 00 00 00\n"
        "40: 09 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
        "fail at=00:00.0 offset=0x40\n"));
    ResetRunState();
    StartCapabilityReads(0x0000);
    pc.RecordInterrupts();
    uint32_t value;
    EXPECT_FALSE(ReadCapabilityDword(0x40, value));
    EXPECT_FALSE(ReadCapabilityDword(0x40, value));
    EXPECT_FALSE(ReadCapabilityDword(0x50, value)) << "a byte the dump does not give";
    // One call for 40h, whose repeat gets the kept failure, and one for 50h.
    EXPECT_EQ(pc.Interrupts().size(), 2u);
}

}  // namespace
