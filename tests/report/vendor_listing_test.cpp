// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The vendor line: class, vendor, VenID, DevID, Rev, subsystem vendor and IDs.
#include "report/vendor_listing.h"

#include "report/listing_fixture.h"

namespace {

// Holds what these tests share beyond the listing fixture. The test framework makes a new fixture
// object for each test, so registers and BIOS data set in one do not reach the next.
class VendorListingTest : public ListingTest {
protected:
    // Sets the five registers behind the ID columns and leaves the others alone. The class word,
    // header type and programming interface keep their values between calls within a test.
    void SetIds(uint16_t vendorId, uint16_t deviceId, uint8_t revision, uint16_t subsystemVendorId,
                uint16_t subsystemId) {
        SetWord(kVendorId, vendorId);
        SetWord(kDeviceId, deviceId);
        SetByte(kRevisionId, revision);
        SetWord(kSubsystemVendorId, subsystemVendorId);
        SetWord(kSubsystemId, subsystemId);
    }
};

TEST_F(VendorListingTest, EachColumnStartsUnderItsHeaderLabel) {
    At(0, 31, 3, 1);
    SetWord(kClassWord, 0x0C05);
    SetIds(0x8086, 0x1C22, 0x05, 0x1043, 0x844D);
    const std::string line = Printed(PrintVendorLine);
    EXPECT_EQ(line,
              "[0]:[31]:[3] SM bus     Intel      8086   1C22   05    ASUSTeK   1043  844D \r\n");
    // 76 columns, the blank after the last ID included, and then CR LF.
    EXPECT_EQ(line.size(), 76u + 2);
    const std::string header =
        "Bus Dev Func Class      Vendor     VenID  DevID  Rev   SubSystemVendor SysID";
    // find returns the first match, so a value must not occur earlier in the line than in its own
    // column; "05", for example, first appears at column 49, under "Rev". The subsystem vendor's
    // ID, 1043, has no label of its own because "SubSystemVendor" spans both name and ID.
    struct Column {
        const char* label;
        const char* value;
    } const columns[] = {
        {"Class", "SM bus"}, {"Vendor", "Intel"}, {"VenID", "8086"}, {"DevID", "1C22"},
        {"Rev", "05"},       {"SubSystemVendor", "ASUSTeK"},         {"SysID", "844D"},
    };
    for (const Column& c : columns) {
        EXPECT_EQ(line.find(c.value), header.find(c.label)) << c.label;
    }
}

TEST_F(VendorListingTest, LinesByPrefixAndVendorTexts) {
    struct Case {
        uint16_t bus;
        uint16_t device;
        uint16_t function;
        // 1 prints the function in brackets, 0 leaves five columns blank in its place, so the
        // class starts in the same column either way.
        uint16_t multi;
        uint16_t vendorId;
        uint16_t subsystemVendorId;
        // Names longer than their column are printed whole and push the rest to the right.
        // "mConnectTech" has 12 characters: it moves the line by two in the vendor column of 10
        // and by three in the subsystem column of 9.
        const char* text;
    } const cases[] = {
        {1, 0, 0, 0, 0x10DE, 0x1458,
         "[1]:[ 0]     VGA-VIDEO  nVIDIA     10DE   0E22   A1    GIGABYTE  1458  3500 \r\n"},
        // subsystem vendor 0
        {1, 0, 0, 0, 0x10DE, 0x0000,
         "[1]:[ 0]     VGA-VIDEO  nVIDIA     10DE   0E22   A1       ***    0000  3500 \r\n"},
        // the long names, as the vendor and as the subsystem vendor
        {0, 4, 2, 1, 0x1105, 0x12C4,
         "[0]:[ 4]:[2] VGA-VIDEO  Sigma Dsn.  1105   0E22   A1    mConnectTech 12C4  3500 \r\n"},
        {0, 4, 2, 1, 0x12C4, 0x1105,
         "[0]:[ 4]:[2] VGA-VIDEO  mConnectTech  12C4   0E22   A1    Sigma Dsn. 1105  3500 \r\n"},
        // both missing from the table: each text beside its own ID
        {0, 4, 2, 1, 0x1234, 0x5678,
         "[0]:[ 4]:[2] VGA-VIDEO   (1234)    1234   0E22   A1     (5678)   5678  3500 \r\n"},
        // a bus of 10 or more widens the prefix
        {10, 17, 0, 0, 0x8086, 0x8086,
         "[10]:[17]     VGA-VIDEO  Intel      8086   0E22   A1    Intel     8086  3500 \r\n"},
        {200, 17, 6, 1, 0x8086, 0x8086,
         "[200]:[17]:[6] VGA-VIDEO  Intel      8086   0E22   A1    Intel     8086  3500 \r\n"},
    };
    // Set once for all cases. Device ID, revision and subsystem ID are fixed too, so lines differ
    // just by address and the two vendors.
    SetWord(kClassWord, 0x0300);
    for (const Case& c : cases) {
        At(c.bus, c.device, c.function, c.multi);
        SetIds(c.vendorId, 0x0E22, 0xA1, c.subsystemVendorId, 0x3500);
        EXPECT_EQ(Printed(PrintVendorLine), c.text);
    }
}

TEST_F(VendorListingTest, ZerosAndFullValuesKeepTheirDigits) {
    At(0, 0, 0, 0);
    SetWord(kClassWord, 0x0600);
    // FFFFh is treated as an ordinary ID that the table lacks and is shown in parentheses; the
    // "***" text belongs to subsystem vendor 0.
    SetIds(0xFFFF, 0x0000, 0x00, 0xFFFF, 0xFFFF);
    EXPECT_EQ(Printed(PrintVendorLine),
              "[0]:[ 0]     HOST BUS    (FFFF)    FFFF   0000   00     (FFFF)   FFFF  FFFF \r\n");
    // Small IDs keep their leading zeros, in the parentheses as well as in the ID column.
    SetIds(0x0001, 0xFFFF, 0xFF, 0x0001, 0x0000);
    EXPECT_EQ(Printed(PrintVendorLine),
              "[0]:[ 0]     HOST BUS    (0001)    0001   FFFF   FF     (0001)   0001  0000 \r\n");
}

// In bridge layouts offsets 2Ch and 2Eh hold other registers; the line
// shows those words all the same.
TEST_F(VendorListingTest, BridgesShowTheWordsAt2CAnd2E) {
    At(0, 30, 0, 0);
    SetWord(kClassWord, 0x0604);
    SetByte(kProgrammingInterface, 0x01);
    SetByte(kHeaderType, 0x01);
    SetIds(0x8086, 0x244E, 0xD3, 0x0000, 0x0000);
    // One dword covers both words: 2Ch is read as the subsystem vendor and 2Eh as the subsystem
    // ID.
    SetDword(0x2C, 0x00000000);  // Prefetchable Limit Upper 32 Bits
    EXPECT_EQ(Printed(PrintVendorLine),
              "[0]:[30]     PCI-PCI    Intel      8086   244E   D3       ***    0000  0000 \r\n");
    // Address, IDs and revision stay from above; the class name and the words at 2Ch and 2Eh are
    // what changes in the line.
    SetWord(kClassWord, 0x0607);
    SetByte(kHeaderType, 0x02);
    // The low word E001h lands at 2Ch and is shown as a vendor missing from the table; the high
    // word 0000h lands at 2Eh and becomes the last column.
    SetDword(kCardBusIoBase0, 0x0000E001);  // I/O Base 0 in place of the subsystem IDs
    EXPECT_EQ(Printed(PrintVendorLine),
              "[0]:[30]     Cardbus-B  Intel      8086   244E   D3     (E001)   E001  0000 \r\n");
}

TEST_F(VendorListingTest, BridgeNameFollowsTheBiosLevel) {
    At(0, 30, 0, 0);
    SetWord(kClassWord, 0x0604);
    SetByte(kProgrammingInterface, 0x01);
    SetIds(0x8086, 0x244E, 0xD3, 0x0000, 0x0000);
    // The class and programming interface are those of the PCI-PCI bridge in the test above; the
    // major version 3 alone turns the name into "PCIexp-PCI".
    biosInfo.majorVersion = 0x03;
    EXPECT_EQ(Printed(PrintVendorLine),
              "[0]:[30]     PCIexp-PCI Intel      8086   244E   D3       ***    0000  0000 \r\n");
}

}  // namespace
