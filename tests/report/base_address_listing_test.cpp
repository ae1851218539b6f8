// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The base-address entry: BARs and expansion ROM of an ordinary function,
// the windows of PCI-to-PCI and CardBus bridges.
#include "report/base_address_listing.h"

#include <vector>

#include "report/listing_fixture.h"

namespace {

// Checks, character for character, the text PrintBaseAddressLine gives for one function's
// configuration header. A test places the function with At, writes raw registers into the shared
// configHeader through SetByte, SetWord and SetDword, and compares what Printed captures with the
// expected line. The header's layout decides which registers matter: BARs and ROM, bridge windows,
// or CardBus windows. Register values stay until overwritten, so the tables clear configHeader
// before each case and then set the class again. SetUp places the function at bus 0, device 3;
// tests that need another place call At again.
class BaseAddressListingTest : public ListingTest {
protected:
    void SetUp() override {
        // GoogleTest runs just the most derived SetUp, so the base part has to be called by hand,
        // before At places the function.
        ListingTest::SetUp();
        At(0, 3, 0, 0);
    }
};

// One dword to write at a configuration offset before printing; a case lists just the registers it
// needs.
struct RegisterValue {
    uint8_t offset;
    uint32_t value;
};

// An ordinary function of class 0200h ("EtherNet  ") with the given
// BARs (offset 10h on) and expansion ROM.
TEST_F(BaseAddressListingTest, BaseAddressRegistersAndRom) {
    struct Case {
        const char* what;
        // Registers left out stay 0 and print nothing. The halves of a 64-bit BAR are not joined:
        // the high half is taken as the next register, so 1 at 14h has bit 0 set, passes for an
        // I/O BAR and prints 0000, while 0 is skipped.
        std::vector<RegisterValue> registers;
        // The whole output, prefix and line end included. Each printed register brings two leading
        // spaces, which follow the two that pad "EtherNet" to ten characters.
        const char* text;
    } const cases[] = {
        {"all zero", {}, "[0]:[ 3]     EtherNet  \r\n"},
        {"I/O", {{0x10, 0x0000E001}}, "[0]:[ 3]     EtherNet    E000\r\n"},
        {"I/O, upper half dropped", {{0x14, 0x0001E001}}, "[0]:[ 3]     EtherNet    E000\r\n"},
        {"I/O bits 1 and 0 cleared", {{0x24, 0x0000FFFF}}, "[0]:[ 3]     EtherNet    FFFC\r\n"},
        {"below 1 MB", {{0x10, 0x000D0002}}, "[0]:[ 3]     EtherNet    1M=D0000\r\n"},
        {"below 1 MB, high bits cleared", {{0x10, 0xFFFFFFFA}},
         "[0]:[ 3]     EtherNet    1M=FFFF0\r\n"},
        {"prefetchable", {{0x10, 0xE0000008}}, "[0]:[ 3]     EtherNet    E0000000P\r\n"},
        {"not prefetchable", {{0x10, 0xE0000000}}, "[0]:[ 3]     EtherNet    E0000000\r\n"},
        {"64-bit, high half 0", {{0x10, 0xE000000C}, {0x14, 0}},
         "[0]:[ 3]     EtherNet    E0000000P\r\n"},
        {"64-bit, high half 1", {{0x10, 0xE000000C}, {0x14, 1}},
         "[0]:[ 3]     EtherNet    E0000000P  0000\r\n"},
        {"six in order", {{0x10, 0xF0000000}, {0x14, 0xD001}, {0x18, 0}, {0x1C, 0x000C8002},
                          {0x20, 0x00000010}, {0x24, 0xFEBFF00C}},
         "[0]:[ 3]     EtherNet    F0000000  D000  1M=C8000  00000010  FEBFF000P\r\n"},
        {"ROM enabled", {{0x30, 0x000C0001}}, "[0]:[ 3]     EtherNet    ROM=000C0000\r\n"},
        {"ROM disabled", {{0x30, 0x000C0000}}, "[0]:[ 3]     EtherNet    ROM(000C0000)\r\n"},
        {"ROM low byte cleared", {{0x30, 0xFEB007FF}}, "[0]:[ 3]     EtherNet    ROM=FEB00700\r\n"},
        {"BAR then ROM", {{0x10, 0x0000E401}, {0x30, 0xFFFE0000}},
         "[0]:[ 3]     EtherNet    E400  ROM(FFFE0000)\r\n"},
    };
    for (const Case& c : cases) {
        // Without this, registers of earlier cases would print too: E001h at 14h would still be
        // there when the case for 24h runs.
        configHeader = ConfigHeader{};
        // Has to follow the reset, which clears the class word as well.
        SetWord(kClassWord, 0x0200);
        for (const RegisterValue& r : c.registers) {
            SetDword(r.offset, r.value);
        }
        EXPECT_EQ(Printed(PrintBaseAddressLine), c.text) << c.what;
    }
}

TEST_F(BaseAddressListingTest, MultiFunctionPrefixAndLayoutZeroHeaderTypes) {
    // The last argument 1 turns the function field on. ":[5] " is as wide as the five blanks
    // printed without it, so the class text keeps its column.
    At(2, 14, 5, 1);
    SetWord(kClassWord, 0x0101);
    // Bit 0 marks an I/O BAR; it is cleared in the text, so C001h prints as C000.
    SetDword(0x10, 0x0000C001);
    const uint8_t layoutZero[] = {0x00, 0x80, 0x08, 0x78};  // T & 7 is 0
    for (const uint8_t type : layoutZero) {
        SetByte(kHeaderType, type);
        // The unary plus promotes the uint8_t to int, so a failure shows a number and not a
        // character.
        EXPECT_EQ(Printed(PrintBaseAddressLine), "[2]:[14]:[5] IDE ctrl.   C000\r\n") << +type;
    }
    // neither layout 0, CardBus nor bit 0: nothing after the class text
    const uint8_t unknownLayouts[] = {0x04, 0x06, 0x84};
    // The BAR still holds C001h here, so the missing C000 shows that these layouts do not have 10h
    // read as a BAR.
    for (const uint8_t type : unknownLayouts) {
        SetByte(kHeaderType, type);
        EXPECT_EQ(Printed(PrintBaseAddressLine), "[2]:[14]:[5] IDE ctrl. \r\n") << +type;
    }
}

// Bridge registers, each of them 0 unless the case sets it.
struct BridgeCase {
    const char* what;
    // Bits 15..4 of both memory registers are address bits 31..20, and the limit is filled up with
    // ones: FE00h and FE10h give FE000000-FE1FFFFF. The raw values are compared, low bits
    // included: base FE01h over limit FE00h closes the window, though both name the same megabyte.
    uint16_t memoryBase;
    uint16_t memoryLimit;
    // The high digit is the top digit of a 16-bit port address, and the limit covers its whole 4
    // KB block: 11h and 21h give 1000-2FFF. Equal registers are still an open window, as 20h and
    // 20h give 2000-2FFF.
    uint8_t ioBase;
    uint8_t ioLimit;
    // Built like the memory window, but printed after the bus text and marked as prefetchable.
    uint16_t prefetchableBase;
    uint16_t prefetchableLimit;
    // With memory or I/O open, the first line ends before the bus text. With both closed, " (N/A)
    // " stands in their place and the bus text follows on the same line, whatever the prefetchable
    // window holds.
    std::string windows;  // after the prefix and class text
};

// The bus text of a bridge entry, for secondary bus 2.
const std::string kBus2 = "  ==> bus[2]           ";

TEST_F(BaseAddressListingTest, BridgeWindows) {
    const BridgeCase cases[] = {
        {"memory and I/O open", 0xFE00, 0xFE10, 0x11, 0x21, 0xFFF0, 0x0000,
         "  MEM=FE000000-FE1FFFFF   I/O=1000-2FFF \r\n" + kBus2 + "\r\n"},
        {"I/O up to F1h", 0xFE00, 0xFE10, 0x11, 0xF1, 0xFFF0, 0x0000,
         "  MEM=FE000000-FE1FFFFF   I/O=1000-FFFF \r\n" + kBus2 + "\r\n"},
        {"I/O up to FFh", 0xFE00, 0xFE10, 0x11, 0xFF, 0xFFF0, 0x0000,
         "  MEM=FE000000-FE1FFFFF   I/O=1000-10FFF \r\n" + kBus2 + "\r\n"},
        {"memory closed, I/O base equal to limit", 0xFFF0, 0x0000, 0x20, 0x20, 0xFFF0, 0x0000,
         "  I/O=2000-2FFF \r\n" + kBus2 + "\r\n"},
        {"I/O closed by its low bits", 0xFE00, 0xFE10, 0x21, 0x20, 0xFFF0, 0x0000,
         "  MEM=FE000000-FE1FFFFF \r\n" + kBus2 + "\r\n"},
        {"memory closed by its low bits", 0xFE01, 0xFE00, 0x11, 0x21, 0xFFF0, 0x0000,
         "  I/O=1000-2FFF \r\n" + kBus2 + "\r\n"},
        {"both closed, prefetchable open", 0xFFF0, 0x0000, 0xF0, 0x00, 0xD000, 0xD0F0,
         " (N/A) " + kBus2 + "  MEM=D0000000-D0FFFFFF (Prefetchable)\r\n"},
        {"all closed", 0xFFF0, 0x0000, 0xF0, 0x00, 0xFFF0, 0x0000, " (N/A) " + kBus2 + "\r\n"},
        {"all registers 0: every window open", 0, 0, 0, 0, 0, 0,
         "  MEM=00000000-000FFFFF   I/O=0000-0FFF \r\n" + kBus2 +
             "  MEM=00000000-000FFFFF (Prefetchable)\r\n"},
        {"prefetchable closed by its low bits", 0xFE00, 0xFE10, 0xF0, 0x00, 0xC001, 0xC000,
         "  MEM=FE000000-FE1FFFFF \r\n" + kBus2 + "\r\n"},
        {"everything open", 0xF000, 0xF7F0, 0xD1, 0xE1, 0xE001, 0xEFF1,
         "  MEM=F0000000-F7FFFFFF   I/O=D000-EFFF \r\n" + kBus2 +
             "  MEM=E0000000-EFFFFFFF (Prefetchable)\r\n"},
        {"top of the address space", 0xFFF0, 0xFFF0, 0xF0, 0xF0, 0xFFF0, 0xFFFF,
         "  MEM=FFF00000-FFFFFFFF   I/O=F000-FFFF \r\n" + kBus2 +
             "  MEM=FFF00000-FFFFFFFF (Prefetchable)\r\n"},
    };
    for (const BridgeCase& c : cases) {
        configHeader = ConfigHeader{};
        SetWord(kClassWord, 0x0604);
        // Interface 01h is what gives the double dash of "PCI--PCI"; with interface 0 the class
        // text is another one.
        SetByte(kProgrammingInterface, 0x01);
        SetByte(kHeaderType, 0x01);
        // Has to agree with the number written into kBus2.
        SetByte(kSecondaryBusNumber, 2);
        SetWord(kMemoryBase, c.memoryBase);
        SetWord(kMemoryLimit, c.memoryLimit);
        SetByte(kIoBase, c.ioBase);
        SetByte(kIoLimit, c.ioLimit);
        SetWord(kPrefetchableMemoryBase, c.prefetchableBase);
        SetWord(kPrefetchableMemoryLimit, c.prefetchableLimit);
        EXPECT_EQ(Printed(PrintBaseAddressLine), "[0]:[ 3]     PCI--PCI  " + c.windows) << c.what;
    }
}

TEST_F(BaseAddressListingTest, BridgeInAMultiFunctionDeviceAndAWideBusNumber) {
    At(0, 28, 1, 1);
    SetWord(kClassWord, 0x0604);
    SetByte(kHeaderType, 0x81);  // interface 0 on a level 2 BIOS: "PCI-PCI   "
    // A number of three digits makes the bus text longer: the blanks after the bracket are the
    // same as for bus 2.
    SetByte(kSecondaryBusNumber, 145);
    // The limits are not written. These bases close all three windows because the limits are 0,
    // below each of them.
    SetWord(kMemoryBase, 0xFFF0);
    SetByte(kIoBase, 0xF0);
    SetWord(kPrefetchableMemoryBase, 0xFFF0);
    EXPECT_EQ(Printed(PrintBaseAddressLine),
              "[0]:[28]:[1] PCI-PCI    (N/A)   ==> bus[145]           \r\n");
}

// CardBus registers, each 0 unless the case sets it.
struct CardBusCase {
    const char* what;
    // Memory windows count in 4 KB: the low 12 bits are cleared in the base and set in the limit,
    // so 10000FFFh and 13FFF123h give 10000000-13FFFFFF.
    uint32_t memoryBase0, memoryLimit0, memoryBase1, memoryLimit1;
    // The low 4 bits are cleared in the base and set in the limit: 1800h to 1800h prints as
    // 1800-180F. Ports take at least four digits and grow to eight for a base such as FFFFFFF0h.
    uint32_t ioBase0, ioLimit0, ioBase1, ioLimit1;
    // Window 0 is printed whatever it holds, even with its base above its limit. Window 1 needs a
    // base that is not 0 and not above its limit, and it follows the bus text. An open I/O window
    // 1 adds an empty line after its own.
    std::string windows;  // after the prefix and class text
};

const std::string kCardBus5 = "  ==> card bus[5]      ";

TEST_F(BaseAddressListingTest, CardBusWindows) {
    const CardBusCase cases[] = {
        {"all zero: window 0 printed all the same", 0, 0, 0, 0, 0, 0, 0, 0,
         "  MEM_0=00000000-00000FFF   I/O_0=0000-000F\r\n" + kCardBus5 + "\r\n"},
        {"window 0 closed is printed too", 0xF0000000, 0x10000000, 0, 0, 0x2000, 0x1000, 0, 0,
         "  MEM_0=F0000000-10000FFF   I/O_0=2000-100F\r\n" + kCardBus5 + "\r\n"},
        {"low bits dropped", 0x10000FFF, 0x13FFF123, 0, 0, 0x0000140C, 0x000014FF, 0, 0,
         "  MEM_0=10000000-13FFFFFF   I/O_0=1400-14FF\r\n" + kCardBus5 + "\r\n"},
        {"memory 1 open", 0, 0, 0x14000000, 0x17FFF000, 0, 0, 0, 0,
         "  MEM_0=00000000-00000FFF   I/O_0=0000-000F\r\n" + kCardBus5 +
             "  MEM_1=14000000-17FFFFFF \r\n"},
        {"memory 1 at base 0 is closed", 0, 0, 0, 0x17FFF000, 0, 0, 0, 0,
         "  MEM_0=00000000-00000FFF   I/O_0=0000-000F\r\n" + kCardBus5 + "\r\n"},
        {"memory 1 base above limit", 0, 0, 0x18000000, 0x17FFF000, 0, 0, 0, 0,
         "  MEM_0=00000000-00000FFF   I/O_0=0000-000F\r\n" + kCardBus5 + "\r\n"},
        {"I/O 1 open: an empty line follows", 0, 0, 0, 0, 0, 0, 0x1800, 0x18FF,
         "  MEM_0=00000000-00000FFF   I/O_0=0000-000F\r\n" + kCardBus5 +
             "  I/O_1=1800-18FF\r\n\r\n"},
        {"I/O 1 base equal to limit", 0, 0, 0, 0, 0, 0, 0x1800, 0x1800,
         "  MEM_0=00000000-00000FFF   I/O_0=0000-000F\r\n" + kCardBus5 +
             "  I/O_1=1800-180F\r\n\r\n"},
        {"I/O 1 at base 0 is closed", 0, 0, 0, 0, 0, 0, 0, 0x18FF,
         "  MEM_0=00000000-00000FFF   I/O_0=0000-000F\r\n" + kCardBus5 + "\r\n"},
        {"every window", 0x10000000, 0x10FFF000, 0xFFFFF000, 0xFFFFFFFF, 0x1000, 0x10FF,
         0xFFFFFFF0, 0xFFFFFFFF,
         "  MEM_0=10000000-10FFFFFF   I/O_0=1000-10FF\r\n" + kCardBus5 +
             "  MEM_1=FFFFF000-FFFFFFFF   I/O_1=FFFFFFF0-FFFFFFFF\r\n\r\n"},
    };
    for (const CardBusCase& c : cases) {
        // A window 1 left over from an earlier case would otherwise be printed again.
        configHeader = ConfigHeader{};
        SetWord(kClassWord, 0x0607);
        SetByte(kHeaderType, 0x02);
        SetByte(kCardBusBusNumber, 5);
        SetDword(kCardBusMemoryBase0, c.memoryBase0);
        SetDword(kCardBusMemoryLimit0, c.memoryLimit0);
        SetDword(kCardBusMemoryBase1, c.memoryBase1);
        SetDword(kCardBusMemoryLimit1, c.memoryLimit1);
        SetDword(kCardBusIoBase0, c.ioBase0);
        SetDword(kCardBusIoLimit0, c.ioLimit0);
        SetDword(kCardBusIoBase1, c.ioBase1);
        SetDword(kCardBusIoLimit1, c.ioLimit1);
        EXPECT_EQ(Printed(PrintBaseAddressLine), "[0]:[ 3]     Cardbus-B " + c.windows) << c.what;
    }
}

TEST_F(BaseAddressListingTest, CardBusInAMultiFunctionDeviceListsTheSameWindows) {
    SetWord(kClassWord, 0x0607);
    SetByte(kCardBusBusNumber, 12);
    SetDword(kCardBusMemoryBase0, 0x20000000);
    SetDword(kCardBusMemoryLimit0, 0x23FFF000);
    // Memory window 1 stays at 0 and is left out, so I/O window 1 comes right after the bus text.
    SetDword(kCardBusIoBase1, 0x4400);
    SetDword(kCardBusIoLimit1, 0x44FF);
    const std::string windows =
        "  MEM_0=20000000-23FFFFFF   I/O_0=0000-000F\r\n  ==> card bus[12]        I/O_1=4400-44FF\r\n\r\n";
    for (const uint8_t type : {uint8_t{0x02}, uint8_t{0x82}}) {
        // Bit 7 of the type and the last argument of At are kept in step: 82h gives 1 and shows
        // the function field, 02h gives 0 and leaves it blank, though the function number is 1
        // both times.
        At(1, 0, 1, type >> 7);
        SetByte(kHeaderType, type);
        EXPECT_EQ(Printed(PrintBaseAddressLine),
                  (type & 0x80 ? "[1]:[ 0]:[1] Cardbus-B " : "[1]:[ 0]     Cardbus-B ") + windows);
    }
}

}  // namespace
