// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The two GET_IRQ_ROUTING_OPTIONS calls and the table they leave in DOS memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/start_up.h"
#include "pci/routing_table.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"
#include "run/run_state.h"
#include "platform/seam/seam.h"

namespace {

// Ten entries; entry k is at bus 0, device 7 + k, slot k.
std::string TenEntries() {
    std::string text;
    for (int k = 0; k < 10; ++k) {
        char line[96];
        snprintf(line, sizeof line,
                 "routing entry=00,%02x,60,f8,de,61,f8,de,62,f8,de,63,f8,de,%02x,00\n", (7 + k) << 3, k);
        text += line;
    }
    return text;
}

struct Fetch {
    bool table;
    uint16_t count;
};

Fetch FetchWith(const std::string& machineText, bool pc98Flag = false) {
    SimulatedPc pc(MachineFromText(machineText));
    ResetRunState();
    uint16_t count = 0xBEEF;
    const FarPointer table = GetIrqRoutingOptions(pc98Flag, count);
    return {table.segment != 0 || table.offset != 0, count};
}

TEST(RoutingTableTest, FetchesAndSwapsTheFirstTwoBytes) {
    SimulatedPc pc(MachineFromText(TenEntries()));
    ResetRunState();
    uint16_t count = 0;
    const FarPointer table = GetIrqRoutingOptions(false, count);
    ASSERT_NE(table.segment, 0);
    EXPECT_EQ(table.offset, 0);
    EXPECT_EQ(count, 10);
    const RoutingEntry first = ReadRoutingEntry(table, 0);
    // bytes 00 38 from the BIOS (bus 0, device 7) read as the word 0x0038
    EXPECT_EQ(first.byte[0] | first.byte[1] << 8, 0x0038);
    EXPECT_EQ(first.byte[kEntryLinkA], 0x60);
    EXPECT_EQ(first.byte[kEntryLinkD], 0x63);
    const RoutingEntry last = ReadRoutingEntry(table, 9);
    EXPECT_EQ(last.byte[0], (7 + 9) << 3);
    EXPECT_EQ(last.byte[1], 0);
    EXPECT_EQ(last.byte[kEntrySlotNumber], 9);
}

// DOS gives the block as it finds it; the fetch clears the size needed and
// 15 bytes more before the second call, so what the BIOS does not fill
// reads 0 and an entry there names device 0.
TEST(RoutingTableTest, BlockIsClearedBeyondWhatTheBiosFills) {
    for (const char* filled : {"160", "40"}) {
        SimulatedPc pc(MachineFromText(TenEntries() + "routing filled=" + filled + "\n"));
        ResetRunState();
        uint16_t count = 0;
        const FarPointer table = GetIrqRoutingOptions(false, count);
        ASSERT_NE(table.segment, 0) << filled;
        const int first = std::stoi(filled);
        for (int offset = first; offset < 160 + 15; ++offset) {
            ASSERT_EQ(ReadRealByte(table.segment, static_cast<uint16_t>(offset)), 0)
                << "filled " << filled << ", byte " << offset;
        }
    }
}

TEST(RoutingTableTest, AnswersOfTheTwoCalls) {
    const std::string entries = TenEntries();
    struct Case {
        std::string machine;
        bool table;
        uint16_t count;  // 0xBEEF: left as it was
    } const cases[] = {
        {entries, true, 10},
        {"", false, 0xBEEF},                                    // no routing function: 81h
        {entries + "routing first=0x00\n", false, 0xBEEF},      // SUCCESSFUL is not BUFFER_TOO_SMALL
        {entries + "routing needed=0\n", false, 0xBEEF},
        {entries + "routing second=fail\n", false, 0xBEEF},
        {entries + "routing filled=40\n", true, 2},             // the last 8 bytes are ignored
        {entries + "routing filled=8\n", true, 0},              // an empty but valid table
        {entries + "dos memory=fail\n", false, 0xBEEF},
    };
    for (const Case& c : cases) {
        const Fetch fetch = FetchWith(c.machine);
        EXPECT_EQ(fetch.table, c.table) << c.machine;
        EXPECT_EQ(fetch.count, c.count) << c.machine;
    }
}

TEST(RoutingTableTest, Pc98FormGoesThroughItsOwnBiosInterrupt) {
    const std::string entries = TenEntries();
    const Fetch onPc98 = FetchWith("machine pc98\n" + entries, true);
    EXPECT_TRUE(onPc98.table);
    EXPECT_EQ(onPc98.count, 10);
    // INT 1Fh of a PC/AT is no PCI BIOS call
    EXPECT_FALSE(FetchWith(entries, true).table);
}

// Mended: 16-bit arithmetic would allocate (FFF1h + 15) / 16 + 1 = 1 paragraph
// and then zero and fill far more. A size whose block does not fit one
// segment is a failed fetch; the largest that fits still works.
TEST(RoutingTableTest, SizeWhoseBlockDoesNotFitASegmentFailsTheFetch) {
    const std::string entries = TenEntries();
    for (const char* needed : {"0xfff1", "0xffff"}) {
        const Fetch fetch = FetchWith(entries + "routing needed=" + needed + "\n");
        EXPECT_FALSE(fetch.table) << needed;
        EXPECT_EQ(fetch.count, 0xBEEF) << needed;
    }
    const Fetch largest = FetchWith(entries + "routing needed=0xfff0\n");
    EXPECT_TRUE(largest.table);
    EXPECT_EQ(largest.count, 0xFFF0 / 16);
}

// Mended: a second call that reports more bytes than the block holds would
// have the entries read past its end.
TEST(RoutingTableTest, SecondCallReportingMoreThanTheBlockHoldsFailsTheFetch) {
    const std::string entries = TenEntries();
    // 160 bytes need 11 paragraphs: 176 bytes is the most that can be read
    EXPECT_TRUE(FetchWith(entries + "routing filled=176\n").table);
    EXPECT_EQ(FetchWith(entries + "routing filled=176\n").count, 11);
    EXPECT_FALSE(FetchWith(entries + "routing filled=177\n").table);
    const Fetch farOverrun = FetchWith(entries + "routing filled=0xffff\n");
    EXPECT_FALSE(farOverrun.table);
    EXPECT_EQ(farOverrun.count, 0xBEEF);
}

}  // namespace
