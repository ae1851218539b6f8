// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Class names: the table, the fallbacks by base class, the PC-98 names and
// the names shown for USB controllers, the LPC bridge and PCI-to-PCI bridges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "names/class_names.h"

namespace {

// Checks how a 16-bit class word, base class in the high byte and subclass in the low one, becomes
// a ten-character name, and how a device's own registers can override that name. ClassName works
// from the class word alone, while DeviceClassName takes a configuration header and the BIOS
// information and uses the class name where no override applies. The name table is shared state
// that the PC-98 call alters, so the fixture puts the PC/AT names back after each test.
struct Lookup {
    uint16_t classWord;
    const char* name;
};

// Table entries and fallbacks that are easy to smooth away.
const Lookup kPcAtNames[] = {
    {0x0000, "0000h(VGA)"}, {0x0001, "Serial BUS"}, {0x0100, "SCSI H/A  "},
    {0x0104, "RAID ctrl."}, {0x0106, "AHCI/SATA "}, {0x0180, "Storage   "},
    {0x0105, "Storage   "}, {0x0200, "EtherNet  "}, {0x0202, "FDDI net  "},
    {0x0290, "Network   "}, {0x0302, "3Dprocess "}, {0x0380, "MM-VIDEO  "},
    {0x0381, "MM-VIDEO  "}, {0x0400, "MM-VIDEO  "}, {0x0401, "MM-AUDIO  "},
    {0x0402, "MultiMedia"}, {0x0403, "HD audio  "}, {0x0480, "MultiMedia"},
    {0x0490, "MM-VIDEO  "}, {0x0501, "Flash ROM "}, {0x0580, "RAM(M.C.) "},
    {0x0600, "HOST BUS  "}, {0x0601, "ISA bridge"}, {0x0602, "PCI--EISA "},
    {0x0604, "PCI--PCI  "}, {0x0607, "Cardbus-B "}, {0x0680, "BusBridge "},
    {0x0606, "Bus Bridge"}, {0x0702, "MP-serial "}, {0x0703, "COM port  "},
    {0x0880, "Peripheral"}, {0x0805, "Peripheral"}, {0x0904, "Game port "},
    {0x0980, "Input Dev "}, {0x0905, "Human I/F "}, {0x0A00, "Docking-St"},
    {0x0A80, "Docking-St"}, {0x0B40, "Serial BUS"}, {0x0C00, "IEEE1394  "},
    {0x0C02, "Ser. Stor."}, {0x0C03, "USB       "}, {0x0C05, "SM bus    "},
    {0x0C80, "Serial BUS"}, {0x0D00, "IrDA ctrl "}, {0x0E00, "I/O ctrl. "},
    {0x0F04, "Sat.comm. "}, {0x0F02, "Serial BUS"}, {0x1000, "Serial BUS"},
    {0xFF00, "Serial BUS"}, {0xFFFF, "  ***     "},
};

class ClassNamesTest : public testing::Test {
protected:
    // Runs after a failed assertion as well, so PC-98 names do not leak into the next test of the
    // same process.
    void TearDown() override { UsePcAtClassNames(); }
};

TEST_F(ClassNamesTest, TableEntriesAndFallbacksByBaseClass) {
    for (const Lookup& c : kPcAtNames) {
        EXPECT_STREQ(ClassName(c.classWord), c.name) << std::hex << c.classWord;
    }
}

TEST_F(ClassNamesTest, EveryClassWordGivesATenCharacterName) {
    // The counter is 32 bits wide because a uint16_t can't exceed 0xFFFF and the loop would not
    // end.
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        // ASSERT stops at the first wrong length; a fault common to all words would otherwise
        // print 65536 failures.
        ASSERT_EQ(strlen(ClassName(static_cast<uint16_t>(word))), 10u) << std::hex << word;
    }
}

// The binary search needs each class word once and in ascending order.
TEST_F(ClassNamesTest, TableIsAscendingAndEveryEntryIsFound) {
    // Starts at 1 because each entry is compared with the one before it. The strict comparison
    // rules out duplicates as well as wrong order.
    for (uint16_t i = 1; i < kClassNameCount; ++i) {
        EXPECT_LT(classNameTable[i - 1].classWord, classNameTable[i].classWord) << i;
    }
    for (const ClassNameEntry& entry : classNameTable) {
        // For C strings EXPECT_EQ compares addresses, not text, so the lookup has to return the
        // entry's own string and not a copy of it.
        EXPECT_EQ(ClassName(entry.classWord), entry.name) << std::hex << entry.classWord;
    }
}

TEST_F(ClassNamesTest, Pc98SwitchesTwoEntriesOnlyAndPcAtRestoresThem) {
    UsePc98ClassNames();
    UsePc98ClassNames();  // a second call changes nothing further
    // The first two rows are the switched entries. The other four are near them in number or name
    // and must keep their PC/AT names: 0x0381 stays "MM-VIDEO" although 0x0380 changes.
    const Lookup pc98[] = {
        {0x0380, "98 VIDEO  "}, {0x0680, "98C-Bus B "}, {0x0381, "MM-VIDEO  "},
        {0x0606, "Bus Bridge"}, {0x0400, "MM-VIDEO  "}, {0x0601, "ISA bridge"},
    };
    for (const Lookup& c : pc98) {
        EXPECT_STREQ(ClassName(c.classWord), c.name) << std::hex << c.classWord;
    }
    UsePcAtClassNames();
    EXPECT_STREQ(ClassName(0x0380), "MM-VIDEO  ");
    EXPECT_STREQ(ClassName(0x0680), "BusBridge ");
}

// A header image with the registers DeviceClassName reads.
ConfigHeader Header(uint16_t vendorId, uint16_t deviceId, uint16_t classWord, uint8_t interface) {
    // Registers not set below stay zero.
    ConfigHeader header{};
    // The vendor is the low half and the device the high half: 0x8086 and 0x1234 give 0x12348086.
    // The cast comes before the shift, because a uint16_t would be promoted to a signed int and a
    // large ID would reach its sign bit.
    header.dword[0] = vendorId | static_cast<uint32_t>(deviceId) << 16;
    // The low byte, the revision ID, stays 0. Interface 0x20 with class word 0x0C03 gives
    // 0x0C032000.
    header.dword[2] = static_cast<uint32_t>(interface) << 8 | static_cast<uint32_t>(classWord) << 16;
    return header;
}

TEST_F(ClassNamesTest, DeviceOverrides) {
    struct Case {
        uint16_t vendorId;
        uint16_t deviceId;
        uint16_t classWord;
        uint8_t interface;
        uint16_t majorVersion;
        const char* name;
    } const cases[] = {
        // USB controllers by programming interface
        {0x8086, 0x1234, 0x0C03, 0x00, 2, "USB       "},
        {0x8086, 0x1234, 0x0C03, 0x0F, 2, "USB       "},
        {0x8086, 0x1234, 0x0C03, 0x10, 2, "U S B     "},
        {0x8086, 0x1234, 0x0C03, 0x20, 2, "USB 2.0   "},
        {0x8086, 0x1234, 0x0C03, 0x21, 2, "U S B     "},
        {0x8086, 0x1234, 0x0C03, 0x30, 2, "USB 3.0   "},
        {0x8086, 0x1234, 0x0C03, 0x31, 3, "USB 3.1   "},
        {0x8086, 0x1234, 0x0C03, 0x40, 2, "USB 4.0   "},
        {0x8086, 0x1234, 0x0C03, 0x80, 2, "U S B     "},
        {0x8086, 0x1234, 0x0C03, 0xFE, 2, "U S B     "},
        // the LPC bridge, whatever its vendor
        {0x8086, 0x1C4A, 0x0601, 0x00, 2, "LPC Bridge"},
        {0x1106, 0x1C4A, 0x0601, 0x00, 2, "LPC Bridge"},
        {0x8086, 0x1C4B, 0x0601, 0x00, 2, "ISA bridge"},
        {0x8086, 0x1C4A, 0x0680, 0x00, 2, "BusBridge "},
        // PCI-to-PCI bridges by BIOS interface level
        {0x8086, 0x1111, 0x0604, 0x00, 0x02, "PCI-PCI   "},
        {0x8086, 0x1111, 0x0604, 0x00, 0x03, "PCIexpress"},
        {0x8086, 0x1111, 0x0604, 0x00, 0x10, "PCIexpress"},
        {0x8086, 0x244E, 0x0604, 0x01, 0x02, "PCI-PCI   "},
        {0x1022, 0x244E, 0x0604, 0x01, 0x03, "PCIexp-PCI"},
        {0x8086, 0x244F, 0x0604, 0x01, 0x03, "PCI--PCI  "},
        {0x8086, 0x244E, 0x0604, 0x02, 0x03, "PCI--PCI  "},
        {0x8086, 0x244E, 0x0607, 0x00, 0x03, "Cardbus-B "},
        // no override: the class name stands
        {0x8086, 0x244E, 0x0C05, 0x00, 0x03, "SM bus    "},
        {0x8086, 0x1C4A, 0x0C80, 0x20, 0x03, "Serial BUS"},
    };
    // The rows come in near pairs that pin each condition. USB interface 0x20 has a name of its
    // own but 0x21 falls to "U S B"; device 0x1C4A is an LPC bridge under class 0x0601 but not
    // under 0x0680; a bridge with interface 0 changes its name between major versions 2 and 3.
    for (const Case& c : cases) {
        // The last three fields are the same for all rows, so a difference in name comes from the
        // header or the major version.
        const BiosInfo info{c.majorVersion, 0x10, 1, 0};
        // The unary plus in the message turns the uint8_t interface into an int; streamed as it
        // is, it would print as a character.
        EXPECT_STREQ(DeviceClassName(Header(c.vendorId, c.deviceId, c.classWord, c.interface), info),
                     c.name)
            << std::hex << c.classWord << " if " << +c.interface << " dev " << c.deviceId
            << " bios " << c.majorVersion;
    }
}

TEST_F(ClassNamesTest, DeviceNamesUseThePc98TableNames) {
    UsePc98ClassNames();
    const BiosInfo info{2, 0x10, 1, 0};
    // Neither class word has an override, so the name comes from the table that UsePc98ClassNames
    // has just changed.
    EXPECT_STREQ(DeviceClassName(Header(0x1033, 0x0001, 0x0680, 0), info), "98C-Bus B ");
    EXPECT_STREQ(DeviceClassName(Header(0x1033, 0x0001, 0x0380, 0), info), "98 VIDEO  ");
}

}  // namespace
