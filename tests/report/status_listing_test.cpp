// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The status line: prefix, class, vendor, IRQ, INT and the flag columns.
#include "report/status_listing.h"

#include "report/listing_fixture.h"

namespace {

// Checks the one-line status listing of a PCI function, from the bus position to the cache line
// size. The fixture puts one known function into the shared header image and scan position; each
// test then changes registers there and compares the whole line that PrintStatusLine prints. The
// image keeps its values between the cases of a test, so every loop rewrites the registers it
// varies before printing. Two tests go below the line: one calls BuildStatusTexts on a header of
// its own, the other reads the pin texts.
class StatusListingTest : public ListingTest {
protected:
    // An SMBus controller of vendor 8086h at bus 0, device 31, function 3.
    void SetUp() override {
        // The base class resets the run state, so it has to run before the position and registers
        // are set.
        ListingTest::SetUp();
        At(0, 31, 3, 1);
        SetWord(kVendorId, 0x8086);
        SetWord(kDeviceId, 0x1C22);
        SetWord(kClassWord, 0x0C05);
    }
};

// Command 0007h sets bits 0, 1 and 2, which are I/O space, memory space and bus master. The line
// shows them in a different order: bus master, parity response, I/O, memory, write-and-invalidate,
// SERR#. This is why the second column reads No between the Yes columns.
TEST_F(StatusListingTest, ColumnsInHeaderOrder) {
    SetByte(kInterruptLine, 11);
    SetByte(kInterruptPin, 1);
    SetWord(kCommand, 0x0007);
    SetByte(kCacheLineSize, 8);
    EXPECT_EQ(Printed(PrintStatusLine),
              "[0]:[31]:[3] SM bus     Intel     11 [A] Yes  No Yes Yes  No  No  -   -   -   8\r\n");
}

// The IRQ column is two characters wide, and a three-digit value such as 200 moves the rest of the
// line right by one. Pin 0 leaves three blanks in the INT column, pins 1 to 4 give [A] to [D], and
// 5 is the first value to give err.
TEST_F(StatusListingTest, InterruptLineAndPinTexts) {
    struct Case {
        uint8_t line;
        uint8_t pin;
        const char* text;
    } const cases[] = {
        {0, 0, "[0]:[31]:[3] SM bus     Intel     --      No  No  No  No  No  No  -   -   -   -\r\n"},
        {0xFF, 2, "[0]:[31]:[3] SM bus     Intel     ** [B]  No  No  No  No  No  No  -   -   -   -\r\n"},
        {9, 3, "[0]:[31]:[3] SM bus     Intel      9 [C]  No  No  No  No  No  No  -   -   -   -\r\n"},
        {11, 4, "[0]:[31]:[3] SM bus     Intel     11 [D]  No  No  No  No  No  No  -   -   -   -\r\n"},
        {200, 1, "[0]:[31]:[3] SM bus     Intel     200 [A]  No  No  No  No  No  No  -   -   -   -\r\n"},
        {254, 1, "[0]:[31]:[3] SM bus     Intel     254 [A]  No  No  No  No  No  No  -   -   -   -\r\n"},
        // a pin of 5 or more: the INT column holds err
        {10, 5, "[0]:[31]:[3] SM bus     Intel     10 err  No  No  No  No  No  No  -   -   -   -\r\n"},
        {10, 255, "[0]:[31]:[3] SM bus     Intel     10 err  No  No  No  No  No  No  -   -   -   -\r\n"},
    };
    for (const Case& c : cases) {
        SetByte(kInterruptLine, c.line);
        SetByte(kInterruptPin, c.pin);
        EXPECT_EQ(Printed(PrintStatusLine), c.text) << "line " << +c.line << " pin " << +c.pin;
    }
}

// Each Yes belongs to one Command bit: 2, 6, 0, 1, 4 and 8 in column order. 0150h sets bits 4, 6
// and 8, hence Yes for parity, write-and-invalidate and SERR#. FEA8h is the complement of these
// six bits and must give No throughout. The cache line size prints in decimal as read, with 0
// shown as a dash.
TEST_F(StatusListingTest, CommandBitsAndCacheLineSize) {
    struct Case {
        uint16_t command;
        uint8_t cacheLine;
        const char* columns;  // B/M to CL
    } const cases[] = {
        {0x0007, 0, "Yes  No Yes Yes  No  No  -   -   -   -"},
        {0x0150, 16, " No Yes  No  No Yes Yes  -   -   -  16"},
        {0x0001, 128, " No  No Yes  No  No  No  -   -   -  128"},
        {0x0002, 255, " No  No  No Yes  No  No  -   -   -  255"},
        {0x0004, 1, "Yes  No  No  No  No  No  -   -   -   1"},
        {0xFEA8, 0, " No  No  No  No  No  No  -   -   -   -"},  // every other bit
        {0xFFFF, 32, "Yes Yes Yes Yes Yes Yes  -   -   -  32"},
    };
    // No pin is set in this test, and the expected text has the blank INT column of pin 0.
    SetByte(kInterruptLine, 5);
    for (const Case& c : cases) {
        SetWord(kCommand, c.command);
        SetByte(kCacheLineSize, c.cacheLine);
        EXPECT_EQ(Printed(PrintStatusLine),
                  std::string("[0]:[31]:[3] SM bus     Intel      5     ") + c.columns + "\r\n")
            << std::hex << c.command;
    }
}

// PED and DPD come from the secondary status of a PCI-to-PCI bridge (Header
// Type bit 0 set); SED always from the function's own Status.
TEST_F(StatusListingTest, ErrorBitsByHeaderType) {
    // PED is bit 15, DPD bit 8 and SED bit 14. With type 81h and Status C100h only SED shows,
    // since bit 0 of the type sends PED and DPD to the secondary status, which is 0. Type 80h sets
    // just the multi-function bit and still uses the function's own Status for all three.
    struct Case {
        uint8_t headerType;
        uint16_t status;
        uint16_t secondaryStatus;
        const char* errors;  // PED DPD SED
    } const cases[] = {
        {0x00, 0x8000, 0x0000, " o   -   - "},
        {0x00, 0x0100, 0x0000, " -   o   - "},
        {0x00, 0x4000, 0x0000, " -   -   o "},
        {0x00, 0x0001, 0x0000, " -   -   - "},  // only bit 14 is SED
        {0x00, 0xBFFF, 0x0000, " o   o   - "},
        {0x80, 0xC100, 0x0000, " o   o   o "},
        {0x00, 0x0000, 0xC100, " -   -   - "},
        {0x01, 0x8100, 0x0000, " -   -   - "},
        {0x81, 0xC100, 0x0000, " -   -   o "},
        {0x01, 0x0000, 0x8000, " o   -   - "},
        {0x81, 0x0000, 0x4100, " -   o   - "},  // secondary bit 14 is not SED
        {0x02, 0x8100, 0x0000, " o   o   - "},  // CardBus: its own Status
        {0x82, 0x0000, 0x8100, " -   -   - "},
        {0x03, 0x0000, 0x8000, " o   -   - "},  // any type with bit 0 set
        {0x7F, 0x8000, 0x0000, " -   -   - "},
    };
    SetByte(kInterruptLine, 5);
    for (const Case& c : cases) {
        SetByte(kHeaderType, c.headerType);
        // Status shares a dword with Command. SetWord changes only its two bytes, so the Command
        // columns stay at No.
        SetWord(kStatus, c.status);
        SetWord(kSecondaryStatus, c.secondaryStatus);
        EXPECT_EQ(Printed(PrintStatusLine),
                  std::string("[0]:[31]:[3] SM bus     Intel      5      No  No  No  No  No  No ") +
                      c.errors + "  -\r\n")
            << std::hex << "type " << +c.headerType;
    }
}

// The prefix shows the function number only for a multi-function device and otherwise leaves
// blanks of the same width. The device is padded to two characters but the bus is not, so buses 12
// and 255 move the line right by one and two. Either prefix can meet a valid pin or err, which
// makes the four formats.
TEST_F(StatusListingTest, FourFormatsByPrefixAndPin) {
    SetByte(kInterruptLine, 10);
    struct Case {
        uint16_t bus;
        uint16_t device;
        uint16_t function;
        uint16_t multi;
        uint8_t pin;
        const char* text;
    } const cases[] = {
        {0, 31, 3, 1, 1, "[0]:[31]:[3] SM bus     Intel     10 [A]  No  No  No  No  No  No  -   -   -   -\r\n"},
        {0, 31, 3, 1, 9, "[0]:[31]:[3] SM bus     Intel     10 err  No  No  No  No  No  No  -   -   -   -\r\n"},
        {1, 2, 0, 0, 1, "[1]:[ 2]     SM bus     Intel     10 [A]  No  No  No  No  No  No  -   -   -   -\r\n"},
        {1, 2, 0, 0, 9, "[1]:[ 2]     SM bus     Intel     10 err  No  No  No  No  No  No  -   -   -   -\r\n"},
        {12, 0, 7, 1, 0, "[12]:[ 0]:[7] SM bus     Intel     10      No  No  No  No  No  No  -   -   -   -\r\n"},
        {255, 5, 0, 0, 2, "[255]:[ 5]     SM bus     Intel     10 [B]  No  No  No  No  No  No  -   -   -   -\r\n"},
    };
    for (const Case& c : cases) {
        At(c.bus, c.device, c.function, c.multi);
        SetByte(kInterruptPin, c.pin);
        EXPECT_EQ(Printed(PrintStatusLine), c.text);
    }
}

TEST_F(StatusListingTest, ClassAndVendorTextsOfTheFunction) {
    At(0, 29, 7, 1);
    // A vendor without a name is shown by its ID in hex, in parentheses.
    SetWord(kVendorId, 0x1234);
    SetWord(kClassWord, 0x0C03);
    SetByte(kProgrammingInterface, 0x20);  // the device name, not the class-table name
    SetByte(kInterruptLine, 23);
    SetByte(kInterruptPin, 1);
    EXPECT_EQ(Printed(PrintStatusLine),
              "[0]:[29]:[7] USB 2.0     (1234)   23 [A]  No  No  No  No  No  No  -   -   -   -\r\n");
    // The name is printed in full and not cut to the column, so the IRQ starts three characters
    // further right than in the line above.
    SetWord(kVendorId, 0x12C4);  // the long name shifts the columns after it
    EXPECT_EQ(Printed(PrintStatusLine),
              "[0]:[29]:[7] USB 2.0    mConnectTech 23 [A]  No  No  No  No  No  No  -   -   -   -\r\n");
}

TEST_F(StatusListingTest, BuildStatusTextsFillsTheFlagColumnsOnly) {
    ConfigHeader header{};
    // The low half of this dword is Command, 0144h with bits 2, 6 and 8 set; the high half is
    // Status, 8000h with bit 15 set.
    header.dword[1] = 0x80000144;  // Command: bus master, P/E, SERR#; Status: PED
    // The cache line size is the lowest byte of this dword. The header type in its third byte
    // stays 0, so the error columns come from Status.
    header.dword[3] = 0x0000000C;  // Cache Line Size 12
    StatusColumns columns{};
    // Marker texts that must come back unchanged, because the IRQ and INT columns are not filled
    // by BuildStatusTexts.
    columns.irq = "xx";
    columns.pin = "yyy";
    BuildStatusTexts(header, columns);
    EXPECT_STREQ(columns.irq, "xx");
    EXPECT_STREQ(columns.pin, "yyy");
    EXPECT_STREQ(columns.busMaster, "Yes");
    EXPECT_STREQ(columns.parityResponse, "Yes");
    EXPECT_STREQ(columns.ioSpace, " No");
    EXPECT_STREQ(columns.memorySpace, " No");
    EXPECT_STREQ(columns.writeInvalidate, " No");
    EXPECT_STREQ(columns.serrEnable, "Yes");
    EXPECT_STREQ(columns.parityDetected, " o ");
    EXPECT_STREQ(columns.dataParity, " - ");
    EXPECT_STREQ(columns.systemError, " - ");
    EXPECT_STREQ(columns.cacheLine, "12");
}

// The INT column is three characters wide: blank for no pin, and for
// Interrupt Pin 1 to 4 the letter of INTA# to INTD# in brackets.
TEST(PinNamesTest, ThreeColumnsAndThePinLetters) {
    EXPECT_STREQ(kPinNames[0], "   ");
    for (int pin = 1; pin <= 4; ++pin) {
        // The pin number is the index, so pin 1 gives 'A' + 0 and pin 4 gives 'D'.
        EXPECT_EQ(kPinNames[pin], std::string("[") + static_cast<char>('A' + pin - 1) + "]") << pin;
    }
}

}  // namespace
