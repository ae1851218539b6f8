// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// pci.ids read as its header describes it, every problem named with its line.
#include "build_tools/pci_ids_reader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const std::string kHead = "#\n#\tList of PCI ID's\n#\n#\tVersion: 2099.01.02\n#\n\n";

TEST(PciIdsReaderTest, VendorsDevicesAndSubsystemsWithTheirLines) {
    std::istringstream in(kHead +
                          "1234  Vendor One\n"
                          "# a comment\n"
                          "\t0001  Device One\n"
                          "\t\t1af4 1100  Subsystem One\n"
                          "abcd  Vendor Two\n"
                          "C 00  Unclassified device\n"
                          "\t00  Non-VGA unclassified device\n");
    PciIdsList list;
    std::string problem;
    ASSERT_TRUE(ReadPciIds(in, "p.ids", list, problem)) << problem;
    EXPECT_EQ(list.version.text, "2099.01.02");
    EXPECT_EQ(list.version.line, 4u);
    ASSERT_EQ(list.vendors.size(), 2u);
    const PciIdsVendor& one = list.vendors.at(0x1234);
    EXPECT_EQ(one.name.text, "Vendor One");
    EXPECT_EQ(one.name.line, 7u);
    EXPECT_EQ(one.devices.at(0x0001).name.line, 9u);
    // The key is the pair of IDs in the order of the line, read as hexadecimal in either case of
    // letters.
    const PciIdsName& sub = one.devices.at(0x0001).subsystems.at({0x1AF4, 0x1100});
    EXPECT_EQ(sub.text, "Subsystem One");
    EXPECT_EQ(sub.line, 10u);
    // "C 00" ends the vendors. If it did not, the tabbed line after it would be read as a device
    // line of vendor ABCDh.
    EXPECT_TRUE(list.vendors.at(0xABCD).devices.empty());  // the classes are not devices
}

TEST(PciIdsReaderTest, ABrokenLineIsNamedWithItsNumber) {
    struct Case {
        std::string text;
        const char* problem;
    } const cases[] = {
        {kHead + "12345 Vendor\n", "p.ids:7: not a vendor line"},
        {kHead + "12G4  Vendor\n", "p.ids:7: not a vendor line"},
        {kHead + "1234 Vendor\n", "p.ids:7: not a vendor line"},
        {kHead + "\t0001  Device before a vendor\n", "p.ids:7: not a device line"},
        {kHead + "1234  V\n\t001  D\n", "p.ids:8: not a device line"},
        {kHead + "1234  V\n\t\t1af4 1100  S\n", "p.ids:8: not a subsystem line"},
        {kHead + "1234  V\n\t0001  D\n\t\t1af4-1100  S\n", "p.ids:9: not a subsystem line"},
        {kHead + "1234  V\n\t0001  D\n\t\t1af4 1100 S\n", "p.ids:9: not a subsystem line"},
        {kHead + "1234  V\nabcd  W\n1234  V again\n", "p.ids:9: a vendor given twice"},
        {kHead + "1234  V\n\t0001  D\n\t0001  D\n", "p.ids:9: a device given twice"},
        {kHead + "1234  V\n\t0001  D\n\t\t1af4 1100  S\n\t\t1af4 1100  S\n",
         "p.ids:10: a subsystem given twice"},
        {"1234  V\n", "p.ids: no \"# Version:\" line"},
        {kHead + "C 00  Unclassified device\n", "p.ids: no vendor"},
        {"", "p.ids: no \"# Version:\" line"},
    };
    for (const Case& c : cases) {
        // A new stream and list for each case, since a stream read to its end gives nothing more
        // and vendors left in the list could pass for duplicates.
        std::istringstream in(c.text);
        PciIdsList list;
        std::string problem;
        EXPECT_FALSE(ReadPciIds(in, "p.ids", list, problem)) << c.text;
        EXPECT_EQ(problem, c.problem) << c.text;
    }
}

}  // namespace
