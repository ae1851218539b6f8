// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The names of sysfs device directories: the form Linux gives them
// (DDDD:BB:DD.F, lowercase hexadecimal), numbers in the ranges of a BIOS
// address, every other name left out with the reason.
#include "platform/linux/sysfs_names.h"

#include <gtest/gtest.h>

namespace {

TEST(SysfsNamesTest, OnlyNamesOfFunctionsInRangeAreFunctions) {
    struct Case {
        const char* name;
        SysfsName::Verdict verdict;
        BusDevFn address;
        const char* why;
    };
    const char* const kNoAddress = "not the address of a PCI function (DDDD:BB:DD.F)";
    const char* const kNotAsLinux = "not as Linux names a function (0000:00:00.0)";
    const Case cases[] = {
        {"0000:00:00.0", SysfsName::kFunction, 0x0000, ""},
        {"0000:00:1f.7", SysfsName::kFunction, 0x00FF, ""},
        {"0000:ff:1f.7", SysfsName::kFunction, 0xFFFF, ""},
        {"0000:3a:05.2", SysfsName::kFunction, 0x3A2A, ""},
        {"0001:00:00.0", SysfsName::kOtherDomain, 0x0000, ""},
        {"10000:02:00.0", SysfsName::kOtherDomain, 0x0200, ""},  // a VMD domain
        // numbers that a BIOS address cannot hold: never another address
        {"0000:00:20.0", SysfsName::kLeftOut, 0, "device 20 out of range (00-1f)"},
        {"0000:00:00.8", SysfsName::kLeftOut, 0, "function 8 out of range (0-7)"},
        {"0000:00:1f.9", SysfsName::kLeftOut, 0, "function 9 out of range (0-7)"},
        {"0000:100:00.0", SysfsName::kLeftOut, 0, "bus 100 out of range (00-ff)"},
        {"0000:00:ff.0", SysfsName::kLeftOut, 0, "device ff out of range (00-1f)"},
        // in range, but not the name Linux gives that function
        {"0000:00:1F.0", SysfsName::kLeftOut, 0, "not as Linux names a function (0000:00:1f.0)"},
        {"0000:0:00.0", SysfsName::kLeftOut, 0, kNotAsLinux},
        {"00000:00:00.0", SysfsName::kLeftOut, 0, kNotAsLinux},
        {"0000:00:01.00", SysfsName::kLeftOut, 0, "not as Linux names a function (0000:00:01.0)"},
        // not an address at all
        {"foo", SysfsName::kLeftOut, 0, kNoAddress},
        {"00:00.0", SysfsName::kLeftOut, 0, kNoAddress},
        {"0000:00:00.0x", SysfsName::kLeftOut, 0, kNoAddress},
        {"0000:00:00.", SysfsName::kLeftOut, 0, kNoAddress},
        {"0000::00.0", SysfsName::kLeftOut, 0, kNoAddress},
        {"0000:00:00.0:1", SysfsName::kLeftOut, 0, kNoAddress},
        {"0000:000000000:00.0", SysfsName::kLeftOut, 0, kNoAddress},  // more digits than kept
        {"", SysfsName::kLeftOut, 0, kNoAddress},
    };
    for (const Case& c : cases) {
        const SysfsName judged = JudgeSysfsName(c.name);
        EXPECT_EQ(judged.verdict, c.verdict) << c.name;
        EXPECT_EQ(judged.why, c.why) << c.name;
        if (c.verdict != SysfsName::kLeftOut) {
            EXPECT_EQ(judged.address, c.address) << c.name;
        }
    }
}

}  // namespace
