// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The south-bridge search: the PCI-to-ISA bridge, the PCI-to-C-bus bridge of
// a PC-98, and the second function that NEC bridges hand over to.
#include "driver/south_bridge.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/function_text.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"

namespace {

const char kNoIsaBridge[] = "PCI-ISA bus bridge device not found.\r\n";

TEST(SouthBridgeTest, SearchByMachineAndTheNecSecondFunction) {
    const char kIsa[] = "86 80 00 70 07 00 00 02 00 00 01 06 00 00 80 00";
    const char kNecIsa16[] = "33 10 16 00 07 00 00 02 00 00 01 06 00 00 80 00";
    const char kNecIsa02[] = "33 10 02 00 07 00 00 02 00 00 01 06 00 00 80 00";
    const char kNecIsa17[] = "33 10 17 00 07 00 00 02 00 00 01 06 00 00 80 00";
    const char kOtherBridge[] = "33 10 35 00 07 00 00 02 00 00 80 06 00 00 00 00";
    const std::string twoOtherBridges = Function("00:02.0", kOtherBridge) + Function("00:03.0", kOtherBridge);
    struct Case {
        std::string machine;
        BusDevFn bridge;
        const char* printed;
    } const cases[] = {
        {Function("00:01.0", kIsa), 0x0008, ""},
        {Function("00:00.0", kHostBridgeRow), kNoFunction, kNoIsaBridge},
        {"machine pc98\n" + Function("00:01.0", kIsa), kNoFunction, "PCI-C bus bridge device not found.\r\n"},
        {"machine pc98\n" + Function("00:06.0", kOtherBridge), 0x0030, ""},
        // NEC bridges hand over to the second 06h 80h 00h function, on any machine
        {Function("00:01.0", kNecIsa16) + twoOtherBridges, 0x0018, ""},
        {Function("00:01.0", kNecIsa02) + Function("00:02.0", kOtherBridge), kNoFunction, ""},
        {Function("00:01.0", kNecIsa17) + twoOtherBridges, 0x0008, ""},
        {"machine pc98\n" + Function("00:01.0", "33 10 16 00 07 00 00 02 00 00 80 06 00 00 00 00") +
             Function("00:04.0", kOtherBridge),
         0x0020, ""},
        // the ID read fails: the bridge found first stays
        {Function("00:01.0", kNecIsa16) + twoOtherBridges + "fail at=00:01.0 offset=0x00\n", 0x0008, ""},
    };
    for (const Case& c : cases) {
        SimulatedPc pc(MachineFromText(c.machine));
        FindSouthBridge();
        EXPECT_EQ(southBridge, c.bridge) << c.machine;
        EXPECT_EQ(pc.Output(), c.printed) << c.machine;
    }
}

}  // namespace
