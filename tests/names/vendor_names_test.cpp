// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Vendor names: the table, ID 0, and the text of an ID that the table lacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "names/vendor_names.h"

namespace {

TEST(VendorNamesTest, SampleOfTheTable) {
    struct Case {
        uint16_t id;
        const char* name;
    } const cases[] = {
        {0x045E, "Microsoft"}, {0x05AC, "Apple    "}, {0x0A5C, "Broadcom "}, {0x0E11, "Compaq   "},
        {0x1000, "SYMBIOS  "}, {0x1002, "ATI      "}, {0x100B, "N.S.     "}, {0x1013, "Cirrus L "},
        {0x101A, "AT&T/ NCR"}, {0x1021, " < OKI > "}, {0x102C, "Chips& T."}, {0x1033, "NEC      "},
        {0x1039, "SiS      "}, {0x103C, "Hulett P."}, {0x1043, "ASUSTeK  "}, {0x1048, "ELSA   AG"},
        {0x104B, "Mylex/BL."}, {0x104D, " [ SONY ]"}, {0x1055, " S.M.C   "}, {0x1067, "Mitsbishi"},
        {0x106E, "DFI  Inc."}, {0x1077, "Q-LOGIC. "}, {0x1092, "Diamond  "}, {0x1095, "SiImg/CMD"},
        {0x1099, "Samsumg  "}, {0x10B7, "3COM     "}, {0x10B9, "ALi(ACER)"}, {0x10DE, "nVIDIA   "},
        {0x10EC, "RealTEK  "}, {0x1106, "VIA      "}, {0x1166, "RCC/SvWks"}, {0x11D4, "A.Devices"},
        {0x121A, "3Dfx     "}, {0x12C4, "mConnectTech"}, {0x12EE, "Orange mi"},
        {0x13FE, "AdvanTech"}, {0x14E4, "Broadcom "}, {0x15AD, "VMware   "}, {0x163C, "Intel    "},
        {0x166D, "Broadcom "}, {0x1734, "Fjt-Sieme"}, {0x17AA, "Lenovo CN"}, {0x1B21, "ASMedia  "},
        {0x1DE1, "TEKRAM   "}, {0x2098, "USB2-PCI4"}, {0x3D3D, "3D-Labs. "}, {0x4348, "USB2-PCI4"},
        {0x5333, "S3       "}, {0x8086, "Intel    "}, {0x8989, "Sil.IMAGE"}, {0x9005, "Adaptec 2"},
        {0x9710, "MOSCHIP  "}, {0xA200, "NEC (HE) "}, {0xA304, " [ SONY ]"}, {0xEACE, "Endace   "},
        {0xFEDA, "Broadcom "}, {0xFFFE, "VMware   "}, {0x1105, "Sigma Dsn."},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(VendorName(c.id), c.name) << std::hex << c.id;
    }
}

// True when the ID is in one of the two tables.
bool Listed(uint32_t id) {
    bool listed = false;
    for (const VendorNameEntry& entry : kVendorNameTable) {
        listed = listed || entry.vendorId == id;
    }
    for (const LongVendorNameEntry& entry : kLongVendorNames) {
        listed = listed || entry.vendorId == id;
    }
    return listed;
}

// The short table is searched by halving, so it must be ascending; its
// names fill the 9-character column, and only the names kept apart are
// longer. Every ID is in one table only, and VendorName finds each entry.
TEST(VendorNamesTest, TableOrderWidthsAndTheLongNamesApart) {
    for (uint16_t i = 0; i < kShortVendorNameCount; ++i) {
        const VendorNameEntry& entry = kVendorNameTable[i];
        if (i > 0) {
            EXPECT_LT(kVendorNameTable[i - 1].vendorId, entry.vendorId) << i;
        }
        EXPECT_NE(entry.vendorId, 0) << "ID 0 has its own text";
        EXPECT_EQ(strlen(entry.name), 9u) << std::hex << entry.vendorId;
        EXPECT_EQ(VendorName(entry.vendorId), entry.name) << std::hex << entry.vendorId;
    }
    for (const LongVendorNameEntry& entry : kLongVendorNames) {
        EXPECT_GT(strlen(entry.name), 9u) << std::hex << entry.vendorId;
        for (const VendorNameEntry& shortEntry : kVendorNameTable) {
            EXPECT_NE(shortEntry.vendorId, entry.vendorId) << std::hex << entry.vendorId;
        }
        EXPECT_EQ(VendorName(entry.vendorId), entry.name) << std::hex << entry.vendorId;
    }
    // The two long names the listings are known to shift their columns for.
    EXPECT_EQ(strlen(VendorName(0x1105)), 10u);
    EXPECT_EQ(strlen(VendorName(0x12C4)), 12u);
}

// An ID of the table and the IDs beside it: only the ID itself is named.
TEST(VendorNamesTest, OnlyTheListedIdItselfIsNamed) {
    struct Case {
        uint16_t id;
        const char* text;
    } const cases[] = {
        {0x0AC7, " (0AC7)  "}, {0x0AC8, "ASUSTeK  "}, {0x0AC9, " (0AC9)  "},
        {0x1042, " (1042)  "}, {0x1043, "ASUSTeK  "}, {0x1044, " (1044)  "},
        {0x8085, " (8085)  "}, {0x8086, "Intel    "}, {0x8087, " (8087)  "},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(VendorName(c.id), c.text) << std::hex << c.id;
    }
}

TEST(VendorNamesTest, IdZeroIsThreeAsterisks) {
    EXPECT_STREQ(VendorName(0x0000), "   ***   ");
}

TEST(VendorNamesTest, UnlistedIdsShowFourHexDigits) {
    struct Case {
        uint16_t id;
        const char* text;
    } const cases[] = {
        {0xFFFF, " (FFFF)  "}, {0x1234, " (1234)  "}, {0x0ABC, " (0ABC)  "},
        {0x00AB, " (00AB)  "}, {0x0005, " (0005)  "}, {0x8087, " (8087)  "},
        {0x1104, " (1104)  "}, {0xFFFD, " (FFFD)  "}, {0x0001, " (0001)  "},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(VendorName(c.id), c.text);
    }
}

TEST(VendorNamesTest, TextsOfTwoUnlistedCallsStayIntact) {
    const char* first = VendorName(0x1234);
    const char* listed = VendorName(0x8086);
    const char* second = VendorName(0x5678);
    EXPECT_STREQ(first, " (1234)  ");
    EXPECT_STREQ(second, " (5678)  ");
    EXPECT_STREQ(listed, "Intel    ");
}

// The promise of vendor_names.h: a text stays intact while the next three
// unlisted IDs are named, whatever the ring's position when it was made;
// listed IDs and ID 0 take no place in the ring.
TEST(VendorNamesTest, TextOfAnUnlistedIdOutlastsTheNextThree) {
    const uint16_t ids[] = {0x1234, 0x0ABC, 0xFFFF, 0x00AB, 0x5678, 0x0001, 0x1104};
    for (uint16_t start = 0; start < 4; ++start) {
        VendorName(ids[start]);  // moves the ring on by one more each round
        const char* texts[4];
        for (int k = 0; k < 4; ++k) {
            texts[k] = VendorName(ids[start + k]);
            VendorName(0x8086);
            VendorName(0x0000);
        }
        char expected[16];
        for (int k = 0; k < 4; ++k) {
            snprintf(expected, sizeof expected, " (%04X)  ", ids[start + k]);
            EXPECT_STREQ(texts[k], expected) << "round " << start << ", text " << k;
        }
    }
}

TEST(VendorNamesTest, NoUnlistedIdYieldsAName) {
    // Every 16-bit ID gives either its table name, ID 0's text or its digits.
    for (uint32_t id = 1; id <= 0xFFFF; ++id) {
        const std::string text = VendorName(static_cast<uint16_t>(id));
        if (!Listed(id)) {
            char digits[16];
            snprintf(digits, sizeof digits, " (%04X)  ", static_cast<unsigned>(id));
            ASSERT_EQ(text, digits);
        }
    }
}

}  // namespace
