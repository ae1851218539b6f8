// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The identify listing as docs/identify-listing.md writes it down, on the
// names of identify.pci.ids (made into a BUSROLL.IDS by the build).
#include "report/identify_listing.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "names/ids_database.h"
#include "names/ids_fixture.h"
#include "report/listing_fixture.h"

namespace {

// Sets simulated PCI configuration registers, prints through the listing functions and compares
// the captured text byte for byte. The header must be printed before the function lines, because
// printing it opens the name database whose state the lines then use. That state lasts from line
// to line: a block already read is used again, and damage once found ends the names for the
// functions that follow. The first fixture uses a small name file and the second the installed
// one, where reads of single blocks can be counted. The last fixture runs the whole program from
// its command words.
const std::string kHeader = "Bus Dev Func Class      IDs       Vendor | Device";
// The 34 columns before the names of a function on a one-digit bus, where a wrapped name goes on.
// A two-digit bus needs 35, which the cases below spell out themselves.
const std::string kIndent(34, ' ');

// Places the name file but leaves it unopened, so that a test can still put a damaged file or a
// directory in its place before the header is printed.
class IdentifyListingTest : public ListingTest {
protected:
    void SetUp() override {
        ListingTest::SetUp();
        pc_.PlaceFile("A:\\BUSROLL.IDS", FileBytes(BUSROLL_TEST_IDS));
    }
    // The database is closed through a free function and is not a member of the fixture, so it is
    // closed here to keep one test's open file out of the next.
    void TearDown() override { CloseIdsDatabase(); }

    // Opens the database as the header does, and leaves the header out.
    void Open() { Printed(PrintIdentifyHeader); }

    // Writes all six fields on each call, defaults included, so a case cannot inherit subsystem
    // IDs or a header type from the one before. With the defaults the function has an ordinary
    // header and both subsystem IDs 0, which gives no subsystem line.
    static void SetFunction(uint16_t classWord, uint16_t vendorId, uint16_t deviceId,
                            uint16_t subvendorId = 0, uint16_t subdeviceId = 0,
                            uint8_t headerType = 0) {
        SetWord(kVendorId, vendorId);
        SetWord(kDeviceId, deviceId);
        SetWord(kClassWord, classWord);
        SetByte(kHeaderType, headerType);
        SetWord(kSubsystemVendorId, subvendorId);
        SetWord(kSubsystemId, subdeviceId);
    }
};

TEST_F(IdentifyListingTest, HeaderNamesThePciIdsVersion) {
    EXPECT_EQ(Printed(PrintIdentifyHeader), kHeader + " (pci.ids 2099.01.02)\r\n");
    // The labels stand at the columns of the line's parts.
    EXPECT_EQ(kHeader.find("Class"), 13u);
    // The column follows from the line's layout: "[0]:[ 0]" and five blanks make 13, then an
    // 11-column class field makes 24. Nine characters of IDs and a blank lead to the names at 34.
    EXPECT_EQ(kHeader.find("IDs"), 24u);
    EXPECT_EQ(kHeader.find("Vendor"), 34u);
}

// A subsystem's name is looked up under the function's own device: 8086:001E is unknown under 1237
// here, yet has a name under 100E in the next test. The subsystem vendor's name does not depend on
// the function, so 1AF4 is named even below the unknown vendor 1234.
TEST_F(IdentifyListingTest, LinesOfKnownAndUnknownIds) {
    Open();
    struct Case {
        const char* what;
        uint16_t bus, device, function, multi;
        uint16_t classWord, vendorId, deviceId, subvendorId, subdeviceId;
        // The low seven bits give the header layout and bit 7 marks a multi-function device. So
        // 82h is a CardBus bridge just as 02h would be, and its nonzero subsystem IDs must stay
        // unprinted.
        uint8_t headerType;
        std::string text;
    } const cases[] = {
        {"vendor, device and subsystem known", 0, 0, 0, 0, 0x0600, 0x8086, 0x1237, 0x1AF4, 0x1100, 0,
         "[0]:[ 0]     HOST BUS   8086:1237 Intel Corporation | 440FX - 82441FX PMC\r\n" + kIndent +
             "[Natoma]\r\n"
             "             Subsystem  1AF4:1100 Red Hat, Inc. | Qemu virtual machine\r\n"},
        {"subsystem unknown under the device", 0, 0, 0, 0, 0x0600, 0x8086, 0x1237, 0x1AF4, 0x1101,
         0, "[0]:[ 0]     HOST BUS   8086:1237 Intel Corporation | 440FX - 82441FX PMC\r\n" + kIndent +
                "[Natoma]\r\n"
                "             Subsystem  1AF4:1101 Red Hat, Inc. | ?1101\r\n"},
        {"subsystem of another device", 0, 0, 0, 0, 0x0600, 0x8086, 0x1237, 0x8086, 0x001E, 0,
         "[0]:[ 0]     HOST BUS   8086:1237 Intel Corporation | 440FX - 82441FX PMC\r\n" + kIndent +
             "[Natoma]\r\n"
             "             Subsystem  8086:001E Intel Corporation | ?001E\r\n"},
        {"subsystem vendor unknown", 0, 7, 1, 1, 0x0C05, 0x8086, 0xFFF0, 0x5678, 0x0001, 0,
         "[0]:[ 7]:[1] SM bus     8086:FFF0 Intel Corporation | ?FFF0\r\n"
         "             Subsystem  5678:0001 ?5678 | ?0001\r\n"},
        {"subsystem of an unknown vendor's function", 0, 2, 0, 0, 0x0300, 0x1234, 0x1111, 0x1AF4,
         0x1100, 0,
         "[0]:[ 2]     VGA-VIDEO  1234:1111 ?1234 | ?1111\r\n"
         "             Subsystem  1AF4:1100 Red Hat, Inc. | ?1100\r\n"},
        {"Subsystem Vendor ID 0, Subsystem ID not", 0, 7, 2, 1, 0x0200, 0x1AF4, 0x1000, 0x0000,
         0x0005, 0,
         "[0]:[ 7]:[2] EtherNet   1AF4:1000 Red Hat, Inc. | ?1000\r\n"
         "             Subsystem  0000:0005 ?0000 | ?0005\r\n"},
        {"Subsystem ID 0, Subsystem Vendor ID not", 0, 7, 2, 1, 0x0200, 0x1AF4, 0x1000, 0x1AF4,
         0x0000, 0,
         "[0]:[ 7]:[2] EtherNet   1AF4:1000 Red Hat, Inc. | ?1000\r\n"
         "             Subsystem  1AF4:0000 Red Hat, Inc. | ?0000\r\n"},
        {"both subsystem IDs 0: no subsystem line", 0, 2, 0, 0, 0x0300, 0x1234, 0x1111, 0, 0, 0,
         "[0]:[ 2]     VGA-VIDEO  1234:1111 ?1234 | ?1111\r\n"},
        {"unknown device of a known vendor", 0, 7, 1, 1, 0x0C05, 0x8086, 0xFFF0, 0, 0, 0,
         "[0]:[ 7]:[1] SM bus     8086:FFF0 Intel Corporation | ?FFF0\r\n"},
        {"a vendor without devices", 0, 7, 2, 1, 0x0200, 0x1AF4, 0x1000, 0, 0, 0,
         "[0]:[ 7]:[2] EtherNet   1AF4:1000 Red Hat, Inc. | ?1000\r\n"},
        {"a PCI-to-PCI bridge: no subsystem line", 0, 30, 0, 0, 0x0604, 0x8086, 0x2448, 0x8086,
         0x2448, 1, "[0]:[30]     PCI-PCI    8086:2448 Intel Corporation | 82801 Mobile PCI Bridge\r\n"},
        {"a CardBus bridge: no subsystem line", 0, 30, 0, 0, 0x0607, 0x8086, 0x2448, 0x8086,
         0x2448, 0x82, "[0]:[30]     Cardbus-B  8086:2448 Intel Corporation | 82801 Mobile PCI Bridge\r\n"},
    };
    // One open database serves the whole table. An unknown ID prints as "?" and its digits and
    // must not end the names, since later cases still expect theirs.
    for (const Case& c : cases) {
        At(c.bus, c.device, c.function, c.multi);
        SetFunction(c.classWord, c.vendorId, c.deviceId, c.subvendorId, c.subdeviceId, c.headerType);
        EXPECT_EQ(Printed(PrintIdentifyLine), c.text) << c.what;
    }
}

// Names may fill the line up to column 79, which leaves 79 - 34 = 45 characters for a
// continuation. "Controller with a name that is long enough to" is exactly 45 long and must stay
// whole. The 52 letters without a break split into 45 and 7. After the second slash 33 characters
// stand on the line, and the next 16 would make 49, so the break comes there.
TEST_F(IdentifyListingTest, LongNamesGoOnInContinuationLines) {
    Open();
    struct Case {
        const char* what;
        uint16_t bus, device, function, multi;
        uint16_t classWord, vendorId, deviceId, subvendorId, subdeviceId;
        std::string text;
    } const cases[] = {
        {"two continuation lines, broken at blanks", 0, 3, 0, 0, 0x0200, 0x8086, 0x100E, 0x8086,
         0x001E,
         "[0]:[ 3]     EtherNet   8086:100E Intel Corporation | 82540EM Gigabit Ethernet\r\n" +
             kIndent + "Controller with a name that is long enough to\r\n" + kIndent +
             "need two continuation lines\r\n"
             "             Subsystem  8086:001E Intel Corporation | PRO/1000 MT Desktop\r\n" +
             kIndent + "Adapter\r\n"},
        {"a word too long for a line, broken after a slash", 0, 4, 0, 0, 0x0280, 0xABCD, 0x0001,
         0, 0,
         "[0]:[ 4]     Network    ABCD:0001 Slashes | Virtex5 PCIe ASIC Emulator\r\n" + kIndent +
             "[DN9000K10PCIe8T/DN9002K10PCIe8T/\r\n" + kIndent + "DN9200K10PCIe8T/DN7006K10PCIe8T]\r\n"},
        {"a word without a place to break, broken at column 79", 0, 5, 0, 0, 0x0280, 0xABCD,
         0x0002, 0, 0,
         "[0]:[ 5]     Network    ABCD:0002 Slashes |\r\n" + kIndent +
             "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRS\r\n" + kIndent + "TUVWXYZ\r\n"},
        {"a two-digit bus moves the line and its continuation right", 12, 31, 7, 1, 0x0C05, 0x8086,
         0x1C22, 0, 0,
         "[12]:[31]:[7] SM bus     8086:1C22 Intel Corporation | 6 Series/C200 Series\r\n" +
             std::string(35, ' ') + "Chipset Family SMBus Controller\r\n"},
        {"a two-digit bus moves the subsystem line right", 10, 0, 0, 0, 0x0600, 0x8086, 0x1237,
         0x1AF4, 0x1100,
         "[10]:[ 0]     HOST BUS   8086:1237 Intel Corporation | 440FX - 82441FX PMC\r\n" +
             std::string(35, ' ') + "[Natoma]\r\n" +
             "              Subsystem  1AF4:1100 Red Hat, Inc. | Qemu virtual machine\r\n"},
    };
    for (const Case& c : cases) {
        At(c.bus, c.device, c.function, c.multi);
        SetFunction(c.classWord, c.vendorId, c.deviceId, c.subvendorId, c.subdeviceId);
        const std::string printed = Printed(PrintIdentifyLine);
        EXPECT_EQ(printed, c.text) << c.what;
        std::istringstream lines(printed);
        for (std::string line; std::getline(lines, line);) {
            // getline removes the LF but leaves the CR, hence one more than the 79 visible
            // columns.
            EXPECT_LE(line.size(), 79u + 1) << c.what << ": " << line;  // the CR
        }
    }
}

TEST_F(IdentifyListingTest, ABlockFoundDamagedEndsTheNamesWithOneLine) {
    std::string file = FileBytes(BUSROLL_TEST_IDS);
    // Flipping a bit changes the byte whatever its value, so the test does not depend on what the
    // file holds there.
    file[file.size() - 3] = static_cast<char>(file[file.size() - 3] ^ 0x20);  // in the last block
    pc_.PlaceFile("A:\\BUSROLL.IDS", file);
    // The header still prints the version, as damage in a block shows up when a lookup reads that
    // block, not when the file is opened.
    EXPECT_EQ(Printed(PrintIdentifyHeader), kHeader + " (pci.ids 2099.01.02)\r\n");
    At(0, 4, 0, 0);
    SetFunction(0x0280, 0xABCD, 0x0002);
    EXPECT_EQ(Printed(PrintIdentifyLine),
              "[0]:[ 4]     Network    ABCD:0002\r\nBUSROLL.IDS is damaged\r\n");
    // This function has known names in the same file, yet now gets its IDs alone: no names, no
    // subsystem line and no second message.
    At(0, 0, 0, 0);
    SetFunction(0x0600, 0x8086, 0x1237, 0x1AF4, 0x1100);
    EXPECT_EQ(Printed(PrintIdentifyLine), "[0]:[ 0]     HOST BUS   8086:1237\r\n");
}

// On the installed pci.ids, where vendors 8086 and 1AF4 lie in blocks of
// their own: the subsystem vendor's name costs the read of its block when
// it is another vendor than the function's, and a damaged block of the
// subsystem vendor ends the names after the function's line.
class IdentifySubsystemVendorTest : public IdentifyListingTest {
protected:
    void SetUp() override {
        // Calls the base fixture's SetUp directly, passing over the parent's, which would place
        // the small test file instead of the installed one.
        ListingTest::SetUp();
        file_ = FileBytes(BUSROLL_IDS_FILE);
        pc_.PlaceFile("A:\\BUSROLL.IDS", file_);
    }

    // The block that holds vendor `vendor`'s own record.
    std::pair<size_t, size_t> VendorBlock(uint16_t vendor) const {
        // Finds the last block whose first key is not above (vendor, 0), which relies on the table
        // being in ascending order. Each entry takes 12 bytes and begins with the two words of
        // that key. A block that starts at the same vendor but with a nonzero second word begins
        // after the vendor's own record, so the search stays on the block before it.
        const IdsParts parts = FindIdsParts(file_);
        size_t block = 0;
        for (size_t i = 0; i < parts.blocks.size(); ++i) {
            const size_t entry = parts.blockTable + 12 * i;
            if (WordAt(file_, entry) < vendor ||
                (WordAt(file_, entry) == vendor && WordAt(file_, entry + 2) == 0)) {
                block = i;
            }
        }
        return parts.blocks[block];
    }

    // Returns how many file reads one function's line costs, as the difference in the log's
    // length. The count depends on which block the calls before it left in memory, so the order of
    // calls matters.
    size_t BlockReadsOf(uint16_t subvendor, uint16_t subdevice) {
        At(0, 0, 0, 0);
        SetFunction(0x0600, 0x8086, 0x1237, subvendor, subdevice);
        const size_t before = pc_.FileReads().size();
        Printed(PrintIdentifyLine);
        return pc_.FileReads().size() - before;
    }

    // A copy of the placed file, kept to find blocks in and to damage. A change here takes effect
    // once the file is placed again.
    std::string file_;
};

TEST_F(IdentifySubsystemVendorTest, AnotherVendorsNameCostsTheReadOfItsBlock) {
    Open();
    // Were both vendors in one block, the counts below would prove nothing, so the test stops here
    // in that case.
    ASSERT_NE(VendorBlock(0x8086), VendorBlock(0x1AF4));
    EXPECT_EQ(BlockReadsOf(0x1AF4, 0x1100), 2u);  // the function's block, then 1AF4's
    // The counts show that one block is held at a time. The call before ended with 1AF4's block in
    // memory, so 8086's has to be read again, and it then serves both the function and its
    // subsystem vendor.
    EXPECT_EQ(BlockReadsOf(0x8086, 0x1237), 1u);  // the vendor's own name, no more
    EXPECT_EQ(BlockReadsOf(0x8086, 0x1238), 0u);  // and the block is still there
    EXPECT_EQ(BlockReadsOf(0x1AF4, 0x1100), 1u);  // 1AF4's block again; 8086's is not read
}

TEST_F(IdentifySubsystemVendorTest, ADamagedBlockOfTheSubsystemVendorEndsTheNames) {
    const auto [offset, size] = VendorBlock(0x1AF4);
    file_[offset + size / 2] = static_cast<char>(file_[offset + size / 2] ^ 0x10);
    // Placed again before Open, so the database is opened on the damaged copy.
    pc_.PlaceFile("A:\\BUSROLL.IDS", file_);
    Open();
    At(0, 0, 0, 0);
    SetFunction(0x0600, 0x8086, 0x1237, 0x1AF4, 0x1100);
    const std::string printed = Printed(PrintIdentifyLine);
    // The function's own names were complete before the damage was met, so its continuation line
    // is still printed and the message stands where the subsystem line would be.
    EXPECT_EQ(printed.substr(printed.find("\r\n") + 2), kIndent + "[Natoma]\r\nBUSROLL.IDS is damaged\r\n");
    EXPECT_EQ(printed.rfind("[0]:[ 0]     HOST BUS   8086:1237 Intel Corporation | 440FX", 0), 0u);
    // Both vendors are now 8086, whose block is intact, but the names stay off once damage has
    // been found.
    SetFunction(0x0600, 0x8086, 0x1237, 0x8086, 0x1237);
    EXPECT_EQ(Printed(PrintIdentifyLine), "[0]:[ 0]     HOST BUS   8086:1237\r\n");
}

TEST_F(IdentifyListingTest, WithoutTheFileTheIdsStandAlone) {
    // A directory under the file's name is reported like an absent file, and the listing goes on
    // with the IDs.
    pc_.PlaceDirectory("A:\\BUSROLL.IDS");
    EXPECT_EQ(Printed(PrintIdentifyHeader), kHeader + "\r\nBUSROLL.IDS not found\r\n");
    At(0, 0, 0, 0);
    SetFunction(0x0600, 0x8086, 0x1237, 0x1AF4, 0x1100);
    EXPECT_EQ(Printed(PrintIdentifyLine), "[0]:[ 0]     HOST BUS   8086:1237\r\n");
}

// The whole run: the option letter, its precedence and the first lines.
class IdentifyRunTest : public testing::Test {
protected:
    // Builds a new machine for each call and returns the output from the listing on. Configuration
    // bytes are little-endian: "86 80 37 12" is 8086:1237, and "f4 1a 00 11" at 2Ch is subsystem
    // 1AF4:1100. The expected exit status is a parameter because a report can end with another
    // code than 0.
    static std::string Run(const std::vector<std::string>& words, bool withFile = true,
                           int status = 0) {
        SimulatedPc pc(MachineFromText(
            "bios version=2.10 mechanism=0x01\n"
            "00:00.0 Host bridge\n"
            "00: 86 80 37 12 06 01 00 00 02 00 00 06 00 00 00 00\n"
            "10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            "20: 00 00 00 00 00 00 00 00 00 00 00 00 f4 1a 00 11\n"
            "30: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"));
        if (withFile) {
            pc.PlaceFile("A:\\BUSROLL.IDS", FileBytes(BUSROLL_TEST_IDS));
        }
        pc.SetCommandWords(words);
        EXPECT_EQ(pc.Run(), status);
        const std::string& out = pc.Output();
        // Past the banner, the BIOS report, the south-bridge line and the empty line.
        size_t start = 0;
        for (int line = 0; line < 4; ++line) {
            start = out.find("\r\n", start) + 2;
        }
        return out.substr(start);
    }
};

TEST_F(IdentifyRunTest, TheLetterISelectsTheListingWhenNoOtherDoes) {
    const std::string listing =
        kHeader + " (pci.ids 2099.01.02)\r\n"
        "[0]:[ 0]     HOST BUS   8086:1237 Intel Corporation | 440FX - 82441FX PMC\r\n" + kIndent +
        "[Natoma]\r\n"
        "             Subsystem  1AF4:1100 Red Hat, Inc. | Qemu virtual machine\r\n";
    // The first letter decides, in either case, with a dash, a slash or nothing before it. The
    // words -p and -e do not take the listing away from -i.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-i"}, {"/I"}, {"info"}, {"I"}, {"-i", "-p"}, {"-e", "-I"}}) {
        EXPECT_EQ(Run(words), listing) << words[0];
    }
    EXPECT_EQ(Run({"-i"}, false),
              kHeader + "\r\nBUSROLL.IDS not found\r\n[0]:[ 0]     HOST BUS   8086:1237\r\n");
    // The letters v, b and r win over i, whether they come after it or, as with -b, before it.
    // rfind from position 0 tests that the output starts with the other listing's header.
    EXPECT_EQ(Run({"-i", "-v"}).rfind("Bus Dev Func Class      Vendor     VenID", 0), 0u);
    EXPECT_EQ(Run({"-b", "-i"}).rfind("Bus Dev Func  Class      Base address", 0), 0u);
    // No south bridge here: the routing report ends with status 128.
    EXPECT_EQ(Run({"-i", "-r"}, true, 128).find("Vendor | Device"), std::string::npos);
}

}  // namespace
