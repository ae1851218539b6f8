// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The registers each PCI BIOS, PC-98 BIOS and DOS call passes, recorded by
// the simulated PC: what goes in is what the BIOS and DOS interfaces define.
#include <gtest/gtest.h>

#include <string>

#include "driver/start_up.h"
#include "pci/pci_bios.h"
#include "pci/routing_table.h"
#include "platform/seam/dos_services.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"
#include "run/run_state.h"

namespace {

// Runs the PCI BIOS, PC-98 BIOS and DOS wrappers on a simulated PC that records its interrupts,
// and compares the registers going in rather than the answers coming back. A test builds the PC,
// starts recording, makes its calls and then reads the record in call order, so the number of
// calls is asserted before an index is used. The routing lines here make the simulated BIOS ask
// for 160 bytes, the size from which the paragraph count below is worked out.
const char kTenEntries[] =
    "routing entry=00,38,60,f8,de,61,f8,de,62,f8,de,63,f8,de,00,00\n"
    "routing needed=160\n";

TEST(BiosCallRegistersTest, ConfigurationReadsAndSearches) {
    SimulatedPc pc(MachineFromText(""));
    pc.RecordInterrupts();
    DetectPciBios(biosInfo);
    FindClassCode(0x0C, 0x03, 0x20, 2);
    ReadConfigByte(0x0108, 0x3C);
    ReadConfigWord(0x02FF, 0x0A);
    ReadConfigDword(0x0010, 0x04);
    ASSERT_EQ(pc.Interrupts().size(), 5u);
    // Registers that a call does not use are expected to be 0, so a stray value fails as well. The
    // search packs ECX as class << 16 | sub-class << 8 | interface, here 0C0320h, with the match
    // index in ESI; the reads take the function in EBX and the offset in EDI.
    struct Expected {
        uint16_t ax;
        uint32_t ebx, ecx, esi, edi;
    } const expected[] = {
        {0xB101, 0, 0, 0, 0},
        {0xB103, 0, 0x0C0320, 2, 0},
        {0xB108, 0x0108, 0, 0, 0x3C},
        {0xB109, 0x02FF, 0, 0, 0x0A},
        {0xB10A, 0x0010, 0, 0, 0x04},
    };
    for (size_t i = 0; i < 5; ++i) {
        const InterruptCall& call = pc.Interrupts()[i];
        EXPECT_EQ(call.vector, 0x1A) << i;
        EXPECT_EQ(Ax(call.in), expected[i].ax) << i;
        EXPECT_EQ(call.in.ebx, expected[i].ebx) << i;
        EXPECT_EQ(call.in.ecx, expected[i].ecx) << i;
        EXPECT_EQ(call.in.esi, expected[i].esi) << i;
        EXPECT_EQ(call.in.edi, expected[i].edi) << i;
    }
}

// Both calls carry BX = 0, the BIOS data segment in DS and the descriptor
// in ES:DI; between them DOS gives one paragraph more than the size needs.
TEST(BiosCallRegistersTest, RoutingCallsOnBothMachines) {
    struct Case {
        const char* machine;
        bool pc98;
        uint8_t vector;
        uint16_t ax, ds;
    } const cases[] = {
        {"", false, 0x1A, 0xB10E, 0xF000},
        {"machine pc98\n", true, 0x1F, 0xCC0E, 0xD800},
    };
    for (const Case& c : cases) {
        SimulatedPc pc(MachineFromText(std::string(c.machine) + kTenEntries));
        ResetRunState();
        pc.RecordInterrupts();
        uint16_t count = 0;
        const FarPointer table = GetIrqRoutingOptions(c.pc98, count);
        EXPECT_NE(table.segment, 0) << c.machine;
        // The order is fixed: the BIOS tells the size, DOS gives the memory, the BIOS fills it.
        ASSERT_EQ(pc.Interrupts().size(), 3u) << c.machine;
        const InterruptCall& allocate = pc.Interrupts()[1];
        EXPECT_EQ(allocate.vector, 0x21);
        EXPECT_EQ(Ah(allocate.in), 0x48);
        EXPECT_EQ(allocate.in.ebx, 11u) << "160 bytes: (160 + 15) / 16 + 1 paragraphs";
        // The first and third calls go to the BIOS; index 1 is the DOS allocation checked above.
        for (size_t i : {0u, 2u}) {
            const InterruptCall& call = pc.Interrupts()[i];
            EXPECT_EQ(call.vector, c.vector) << c.machine << i;
            EXPECT_EQ(Ax(call.in), c.ax) << c.machine << i;
            EXPECT_EQ(call.in.ebx, 0u) << c.machine << i;
            EXPECT_EQ(call.in.ds, c.ds) << c.machine << i;
            EXPECT_NE(call.in.dataAtEsDi, nullptr) << c.machine << i;
        }
    }
}

TEST(BiosCallRegistersTest, DosServices) {
    SimulatedPc pc(MachineFromText(""));
    pc.RecordInterrupts();
    GetTrueVersion();
    GetDbcsLeadByteTable();
    // A writable array, because PrintText replaces the NUL for the call: function 09h prints up to
    // a '$'.
    char text[] = "x";
    PrintText(text);
    ASSERT_EQ(pc.Interrupts().size(), 3u);
    const InterruptCall& version = pc.Interrupts()[0];
    EXPECT_EQ(Ax(version.in), 0x3306);
    EXPECT_EQ(version.in.ebx, 0u) << "preset, so a DOS without the call is not taken for 5.50";
    const InterruptCall& leadBytes = pc.Interrupts()[1];
    EXPECT_EQ(Ax(leadBytes.in), 0x6300);
    // The call returns its table address in DS:SI, so with zeros going in, a DOS that leaves the
    // registers alone yields a null address.
    EXPECT_EQ(leadBytes.in.ds, 0);
    EXPECT_EQ(leadBytes.in.esi, 0u);
    const InterruptCall& print = pc.Interrupts()[2];
    EXPECT_EQ(Ah(print.in), 0x09);
    EXPECT_EQ(print.in.dataAtDsDx, static_cast<const void*>(text));
    EXPECT_STREQ(text, "x") << "the NUL is put back after the call";
    for (const InterruptCall& call : pc.Interrupts()) {
        EXPECT_EQ(call.vector, 0x21);
    }
}

}  // namespace
