// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The BIOS address of a function: bus, device and function packed as the
// PCI BIOS takes them.
#include "pci/bus_dev_fn.h"

#include <gtest/gtest.h>

namespace {

TEST(BusDevFnTest, MakeAndSplitFollowTheBiosLayout) {
    EXPECT_EQ(MakeBusDevFn(2, 31, 7), 0x02FF);
    EXPECT_EQ(MakeBusDevFn(0, 7, 0), 0x0038);
    struct Case {
        BusDevFn address;
        uint16_t bus, device, function;
    } const cases[] = {{0x02FF, 2, 31, 7}, {0xFFFF, 255, 31, 7}, {0x0038, 0, 7, 0}, {0x0108, 1, 1, 0}};
    for (const Case& c : cases) {
        uint16_t bus = 0xAAAA, device = 0xAAAA, function = 0xAAAA;
        SplitBusDevFn(c.address, bus, device, function);
        EXPECT_EQ(bus, c.bus) << c.address;
        EXPECT_EQ(device, c.device) << c.address;
        EXPECT_EQ(function, c.function) << c.address;
    }
}

}  // namespace
