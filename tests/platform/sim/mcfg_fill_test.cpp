// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The hook through which a live machine gives the firmware its MCFG: read
// at the first INT 15h AH = 87h and never before, once, with the tables
// left where the RSDP already leads; the program's route then finds the
// system's own table and reads the window it names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pci/ecam_window.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"
#include "run/run_state.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An MCFG with one allocation for segment group 0, its checksum set.
Bytes Mcfg(uint32_t base, uint8_t start, uint8_t end) {
    Bytes table(60, 0);
    std::memcpy(table.data(), "MCFG", 4);
    table[4] = 60;
    table[8] = 1;
    for (unsigned i = 0; i < 4; ++i) {
        table[44 + i] = static_cast<uint8_t>(base >> (8 * i));
    }
    table[54] = start;
    table[55] = end;
    uint8_t sum = 0;
    for (uint8_t byte : table) {
        sum = static_cast<uint8_t>(sum + byte);
    }
    table[9] = static_cast<uint8_t>(-sum);
    return table;
}

// 00:00.0 and 0f:00.0, a root port whose extended space starts with an
// AER header (with a window at 0, its page lies just below the tables); the model knows no MCFG until the hook, which counts its
// calls, gives it `table` (empty: the system has none).
MachineModel LiveWithMcfgHook(const Bytes& table, unsigned& fills) {
    MachineModel model = MachineFromText(
        "00:00.0 host\n00: 86 80 57 0d\n"
        "0f:00.0 root port\n00: 86 80 3f 28\n100: 01 00 01 14\n");
    McfgAnswers none;
    none.present = false;
    model.mcfg = none;
    model.mcfgFill = [table, &fills](MachineModel& filled) {
        ++fills;
        filled.ownMcfgTable = table;
        McfgAnswers window;
        window.present = !table.empty();
        if (window.present) {
            window.base = table[44] | table[45] << 8 | table[46] << 16 |
                          static_cast<uint32_t>(table[47]) << 24;
            window.startBus = table[54];
            window.endBus = table[55];
        }
        filled.mcfg = window;
    };
    return model;
}

// The route to the window as the program takes it.
EcamStatus Route() {
    ResetRunState();
    FindEcamWindow();
    return ecamWindow.status;
}

TEST(McfgFillTest, EveryOtherListingRunsWithoutReadingTheMcfg) {
    for (const char* words : {"", "-v", "-b", "-r", "-i", "-c", "-p -v", "-?"}) {
        unsigned fills = 0;
        SimulatedPc pc(LiveWithMcfgHook(Mcfg(0xB0000000, 0, 63), fills));
        pc.SetCommandWords({words});
        pc.Run();
        EXPECT_EQ(fills, 0u) << words;
    }
}

TEST(McfgFillTest, TheFirstBlockMoveReadsItOnceAndTheRouteOpensItsWindow) {
    const struct Case {
        const char* what;
        uint32_t base;
    } cases[] = {
        {"a window far from the tables", 0xB0000000},
        // The tables were placed before the MCFG was known: the window now
        // lies over them, and they are still read as they are.
        {"a window over the tables", 0x00000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned fills = 0;
        SimulatedPc pc(LiveWithMcfgHook(Mcfg(c.base, 0, 63), fills));
        ASSERT_EQ(Route(), EcamStatus::Open);
        EXPECT_EQ(fills, 1u);
        EXPECT_EQ(ecamWindow.base, c.base);
        EXPECT_EQ(ecamWindow.endBus, 63);
        CheckFirstDword(0x0F00, 0x283F8086);
        EXPECT_EQ(ecamWindow.status, EcamStatus::Open) << "the window agrees with the BIOS";
        ASSERT_TRUE(CopyFunctionPage(0x0F00, 0x1000));
        EXPECT_EQ(BlockDword(0x100), 0x14010001u);
        EXPECT_EQ(Route(), EcamStatus::Open);
        EXPECT_EQ(fills, 1u) << "read once";
    }
}

TEST(McfgFillTest, ASystemWithoutAnMcfgGivesTheRouteNone) {
    unsigned fills = 0;
    SimulatedPc pc(LiveWithMcfgHook({}, fills));
    EXPECT_EQ(Route(), EcamStatus::NoMcfg);
    EXPECT_EQ(fills, 1u);
}

}  // namespace
