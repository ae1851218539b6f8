// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The tree listing as docs/tree-listing.md writes it down: whole runs on
// small machines, their expected lines made from the document's rules.
#include "report/tree_listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"

namespace {

// Binary mode keeps the file's bytes as they are, CR LF included. The {} is an end-of-stream
// iterator, so the string runs to the end of the file; a file that cannot be opened gives an empty
// string.
std::string FileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One function of a machine file: 64 bytes with its IDs, class, Header
// Type and, for a bridge, its primary, secondary and subordinate bus.
struct Fn {
    // Not owned: the text must live until MachineText has read it. The tests mostly pass literals;
    // the test with seventeen bridges keeps its own strings.
    const char* address;  // BB:DD.F
    uint16_t vendor;
    uint16_t device;
    uint16_t classWord;
    uint8_t headerType = 0;
    uint8_t secondary = 0;
    uint8_t subordinate = 0;
};

// Makes one dump line from 16 bytes at the given address. For offset 10h it begins "10:", and the
// bytes follow as two hex digits with a blank before each.
std::string Row(unsigned offset, const uint8_t* bytes) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x:", offset);
    std::string row = text;
    for (int i = 0; i < 16; ++i) {
        std::snprintf(text, sizeof text, " %02x", bytes[i]);
        row += text;
    }
    return row + "\n";
}

// Builds the 64 header bytes and dumps them in four rows under an address line. Registers not set
// here read as zero. Words go in low byte first: class 0604h puts 04h at 0Ah and 06h at 0Bh.
std::string FunctionText(const Fn& fn) {
    uint8_t bytes[64] = {};
    bytes[0x00] = fn.vendor & 0xFF;
    bytes[0x01] = fn.vendor >> 8;
    bytes[0x02] = fn.device & 0xFF;
    bytes[0x03] = fn.device >> 8;
    bytes[0x0A] = fn.classWord & 0xFF;
    bytes[0x0B] = fn.classWord >> 8;
    bytes[0x0E] = fn.headerType;
    // Bit 7 of the Header Type marks a multi-function device and says nothing about the layout, so
    // it is masked off: 82h counts as layout 2, while 80h stays layout 0 and gets no bus numbers.
    if ((fn.headerType & 0x7F) != 0) {
        unsigned bus = 0;
        // %x stops at the colon, so "05:00.0" gives bus 5 and "ff:1f.0" bus 255. The primary bus
        // thus agrees with the bridge's own address without being given a second time.
        std::sscanf(fn.address, "%x", &bus);
        bytes[0x18] = static_cast<uint8_t>(bus);
        bytes[0x19] = fn.secondary;
        bytes[0x1A] = fn.subordinate;
    }
    std::string text = std::string(fn.address) + " function\n";
    for (unsigned offset = 0; offset < 64; offset += 16) {
        text += Row(offset, bytes + offset);
    }
    return text + "\n";
}

// The BIOS line comes first, then the functions in the order given, with an empty line after each.
std::string MachineText(const std::vector<Fn>& functions) {
    std::string text = "bios version=2.10 mechanism=0x01\n";
    for (const Fn& fn : functions) {
        text += FunctionText(fn);
    }
    return text;
}

// The functions the tests use (class names of docs: 0600h HOST BUS, 0604h
// PCI-PCI, 0607h Cardbus-B, 0200h EtherNet, 0300h VGA-VIDEO, 0C03h USB).
Fn Host(const char* address) {
    return {address, 0x8086, 0x1237, 0x0600};
}
// Callers name the secondary and subordinate bus but no primary, which FunctionText takes from the
// address. The numbers are not checked against each other, so the tests can also build ranges that
// contradict themselves.
Fn Bridge(const char* address, uint8_t secondary, uint8_t subordinate, uint8_t headerType = 0x01) {
    return {address, 0x8086, 0x2448, 0x0604, headerType, secondary, subordinate};
}
Fn Nic(const char* address, uint8_t headerType = 0) {
    return {address, 0x8086, 0x100E, 0x0200, headerType};
}

const std::string kHeader = "Bus Dev Func Class      IDs       Vendor | Device";
// Built from kHeader, which must stay defined above it: strings at namespace scope are initialized
// in the order they stand in the file.
const std::string kNoNames = kHeader + "\r\nBUSROLL.IDS not found\r\n";
const std::string kUnreached = "Reached by no bridge:\r\n";

// The listing's lines, each with its line end.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// What the run prints after its first lines (banner, BIOS report, the
// south-bridge line, the empty line), every line checked to be at most 79
// characters.
std::string TreeRun(const std::string& machine, const std::vector<std::string>& words = {"-t"},
                bool withNames = false) {
    // A new simulated machine for each call, so no run sees files or output of another.
    SimulatedPc pc(MachineFromText(machine));
    // Without the names file the run prints the line that kNoNames ends with; with it, the names
    // follow the IDs and can wrap onto further lines.
    if (withNames) {
        pc.PlaceFile("A:\\BUSROLL.IDS", FileBytes(BUSROLL_TEST_IDS));
    }
    pc.SetCommandWords(words);
    EXPECT_EQ(pc.Run(), 0);
    const std::string& out = pc.Output();
    // The first empty line shows up as two line ends in a row. The text after those four
    // characters is what the tests compare, so it begins with the column header.
    const size_t start = out.find("\r\n\r\n");
    EXPECT_NE(start, std::string::npos);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // getline takes off the LF alone, so a full line of 79 characters still counts 80 here.
        // The check covers the lines before the tree too.
        EXPECT_LE(line.size(), 79u + 1) << line;  // and the CR
    }
    return out.substr(start + 4);
}

// Below bus 0 each level adds two columns of line art: "+-" when more functions follow on that
// bus, "\-" for the last one. Bus 2 hangs under 01:00.0, which has siblings still to come, so its
// line begins with "| " before its own "\-". The walk finishes bus 1 before it returns to 00:02.0,
// which is why that device stands last.
TEST(TreeListingTest, NestedBridgesHangTheirSecondaryBusesUnderThem) {
    const std::string machine = MachineText({
        Host("00:00.0"),
        Bridge("00:01.0", 1, 3),
        {"00:02.0", 0x1234, 0x1111, 0x0300},
        Bridge("01:00.0", 2, 2),
        Nic("01:03.0"),
        Bridge("01:04.0", 3, 3),  // a bus without functions: nothing under it
        {"02:00.0", 0x8086, 0x2934, 0x0C03},
    });
    EXPECT_EQ(TreeRun(machine), kNoNames + Lines({
        "[0]:[ 0]     HOST BUS   8086:1237",
        "[0]:[ 1]     PCI-PCI    8086:2448",
        "+-[1]:[ 0]     PCI-PCI    8086:2448",
        "| \\-[2]:[ 0]     USB        8086:2934",
        "+-[1]:[ 3]     EtherNet   8086:100E",
        "\\-[1]:[ 4]     PCI-PCI    8086:2448",
        "[0]:[ 2]     VGA-VIDEO  1234:1111",
    }));
}

// Header type 82h is layout 2 with the multi-function bit, so the bridge is followed to bus 5 and
// its function number is shown. Functions 0c.1 and 09:00.1 lack the bit themselves and still show
// ":[1]", because function 0 of their device has it. Device 0c of the machine text is printed in
// decimal, as 12.
TEST(TreeListingTest, CardBusBridgesAndMultiFunctionDevices) {
    const std::string machine = MachineText({
        Host("00:00.0"),
        {"00:0c.0", 0x104C, 0xAC56, 0x0607, 0x82, 5, 8},
        {"00:0c.1", 0x104C, 0xAC56, 0x0607, 0x02, 9, 9},
        Nic("05:00.0"),
        Nic("09:00.0", 0x80),
        Nic("09:00.1"),
    });
    EXPECT_EQ(TreeRun(machine), kNoNames + Lines({
        "[0]:[ 0]     HOST BUS   8086:1237",
        "[0]:[12]:[0] Cardbus-B  104C:AC56",
        "\\-[5]:[ 0]     EtherNet   8086:100E",
        "[0]:[12]:[1] Cardbus-B  104C:AC56",
        "+-[9]:[ 0]:[0] EtherNet   8086:100E",
        "\\-[9]:[ 0]:[1] EtherNet   8086:100E",
    }));
}

TEST(TreeListingTest, OnlyHeaderTypes1And2AreBridges) {
    // Layout 0 and the odd layout 3 carry no bus numbers the tree follows,
    // whatever bytes 19h and 1Ah hold.
    std::string machine = MachineText({
        Host("00:00.0"),
        {"00:01.0", 0x8086, 0x2448, 0x0604, 0x03, 1, 1},
        Nic("01:00.0"),
    });
    // FunctionText writes the bus numbers for layout 3 as well, so the header really names
    // secondary bus 1. Were it followed, 01:00.0 would hang under the PCI-PCI line instead of
    // standing below the unreached line.
    EXPECT_EQ(TreeRun(machine), kNoNames + Lines({
        "[0]:[ 0]     HOST BUS   8086:1237",
        "[0]:[ 1]     PCI-PCI    8086:2448",
    }) + kUnreached + Lines({"[1]:[ 0]     EtherNet   8086:100E"}));
}

TEST(TreeListingTest, BusesThatNoBridgeReachesComeLastUnderOneLine) {
    const std::string machine = MachineText({
        Host("00:00.0"),
        Bridge("04:00.0", 5, 5),
        Nic("05:00.0"),
        {"07:00.0", 0x1234, 0x1111, 0x0300},
        Nic("07:01.0"),
    });
    // The unreached buses are walked like bus 0: their functions start at the left edge without
    // line art, and their bridges are followed. Bus 5 is therefore drawn under 04:00.0 and does
    // not appear a second time as a bus of its own, though nothing leads to bus 4.
    EXPECT_EQ(TreeRun(machine), kNoNames + Lines({
        "[0]:[ 0]     HOST BUS   8086:1237",
    }) + kUnreached + Lines({
        "[4]:[ 0]     PCI-PCI    8086:2448",
        "\\-[5]:[ 0]     EtherNet   8086:100E",
        "[7]:[ 0]     VGA-VIDEO  1234:1111",
        "[7]:[ 1]     EtherNet   8086:100E",
    }));
    // Without a function on bus 0 the tree begins with that line.
    EXPECT_EQ(TreeRun(MachineText({Nic("03:00.0")})),
              kNoNames + kUnreached + Lines({"[3]:[ 0]     EtherNet   8086:100E"}));
    // The last bus, to its last function (ff:1f.7, BusDevFn FFFFh).
    EXPECT_EQ(TreeRun(MachineText({Host("00:00.0"), Nic("ff:1f.0", 0x80), Nic("ff:1f.7")})),
              kNoNames + Lines({"[0]:[ 0]     HOST BUS   8086:1237"}) + kUnreached + Lines({
                  "[255]:[31]:[0] EtherNet   8086:100E",
                  "[255]:[31]:[7] EtherNet   8086:100E",
              }));
    // A bus in a bridge's range that is not its secondary bus is reached by no bridge.
    EXPECT_EQ(TreeRun(MachineText({Bridge("00:1c.0", 4, 7), Nic("04:00.0"), Nic("06:00.0")})),
              kNoNames + Lines({
                  "[0]:[28]     PCI-PCI    8086:2448",
                  "\\-[4]:[ 0]     EtherNet   8086:100E",
              }) + kUnreached + Lines({"[6]:[ 0]     EtherNet   8086:100E"}));
}

// Two notes are tested here. "not above" means the secondary bus is no higher than the bridge's
// own bus; it wins over the other note, as with bridge 03:00.0 and bus 2, which also lies outside
// the range 3 to 3 above it. "overlaps" means the range meets one taken before or leaves the range
// above: 2 to 5 does not fit into 1 to 2. A refused bridge keeps its line, and the note stands
// where its bus would hang.
TEST(TreeListingTest, HostileBusNumbersEndInANoteAndTheWalkGoesOn) {
    struct Case {
        const char* what;
        // The order inside a case is free: the subordinate-below-secondary case puts 03:00.0
        // between two functions of bus 0. In that case the range 3 to 1 counts as bus 3 alone, so
        // the next bridge's 1 to 2 does not overlap it.
        std::vector<Fn> functions;
        // The text expected after kNoNames, without line ends. Where kUnreached is one of these
        // lines its last two characters, CR LF, are cut off, since Lines adds them again. Buses
        // behind a refused bridge are expected there unless another bridge has drawn them: in the
        // case of 1 to 3 and 2 to 4, both bus 2 and bus 4.
        std::vector<std::string> lines;
    } const cases[] = {
        {"the secondary bus is the bridge's own",
         {Bridge("00:01.0", 0, 0), Nic("00:02.0")},
         {"[0]:[ 1]     PCI-PCI    8086:2448", "\\-(bus 0: not above)",
          "[0]:[ 2]     EtherNet   8086:100E"}},
        {"a loop back to a bus above",
         {Bridge("00:01.0", 1, 2), Bridge("01:00.0", 2, 2), Bridge("02:00.0", 1, 1), Nic("02:01.0")},
         {"[0]:[ 1]     PCI-PCI    8086:2448", "\\-[1]:[ 0]     PCI-PCI    8086:2448",
          "  +-[2]:[ 0]     PCI-PCI    8086:2448", "  | \\-(bus 1: not above)",
          "  \\-[2]:[ 1]     EtherNet   8086:100E"}},
        {"a secondary bus below the bridge's bus, drawn nowhere else",
         {Bridge("00:01.0", 3, 3), Bridge("03:00.0", 2, 2), Nic("02:00.0")},
         {"[0]:[ 1]     PCI-PCI    8086:2448", "\\-[3]:[ 0]     PCI-PCI    8086:2448",
          "  \\-(bus 2: not above)", kUnreached.substr(0, kUnreached.size() - 2),
          "[2]:[ 0]     EtherNet   8086:100E"}},
        {"two bridges with one secondary bus: the second leads to a bus drawn already",
         {Bridge("00:01.0", 1, 1), Bridge("00:02.0", 1, 1), Nic("01:00.0")},
         {"[0]:[ 1]     PCI-PCI    8086:2448", "\\-[1]:[ 0]     EtherNet   8086:100E",
          "[0]:[ 2]     PCI-PCI    8086:2448", "\\-(bus 1: overlaps)"}},
        {"sibling ranges that overlap",
         {Bridge("00:01.0", 1, 3), Bridge("00:02.0", 2, 4), Nic("01:00.0"), Nic("02:00.0"),
          Nic("04:00.0")},
         {"[0]:[ 1]     PCI-PCI    8086:2448", "\\-[1]:[ 0]     EtherNet   8086:100E",
          "[0]:[ 2]     PCI-PCI    8086:2448", "\\-(bus 2: overlaps)",
          kUnreached.substr(0, kUnreached.size() - 2), "[2]:[ 0]     EtherNet   8086:100E",
          "[4]:[ 0]     EtherNet   8086:100E"}},
        {"a range that runs out of the range above it",
         {Bridge("00:01.0", 1, 2), Bridge("01:00.0", 2, 5), Nic("02:00.0")},
         {"[0]:[ 1]     PCI-PCI    8086:2448", "\\-[1]:[ 0]     PCI-PCI    8086:2448",
          "  \\-(bus 2: overlaps)", kUnreached.substr(0, kUnreached.size() - 2),
          "[2]:[ 0]     EtherNet   8086:100E"}},
        {"a range that holds the secondary bus of a bridge drawn before",
         {Bridge("00:01.0", 2, 2), Bridge("00:02.0", 1, 3), Nic("01:00.0"), Nic("02:00.0")},
         {"[0]:[ 1]     PCI-PCI    8086:2448", "\\-[2]:[ 0]     EtherNet   8086:100E",
          "[0]:[ 2]     PCI-PCI    8086:2448", "\\-(bus 1: overlaps)",
          kUnreached.substr(0, kUnreached.size() - 2), "[1]:[ 0]     EtherNet   8086:100E"}},
        {"a subordinate bus below the secondary: the secondary bus alone",
         {Bridge("00:01.0", 3, 1), Nic("03:00.0"), Bridge("00:02.0", 1, 2), Nic("01:00.0")},
         {"[0]:[ 1]     PCI-PCI    8086:2448", "\\-[3]:[ 0]     EtherNet   8086:100E",
          "[0]:[ 2]     PCI-PCI    8086:2448", "\\-[1]:[ 0]     EtherNet   8086:100E"}},
    };
    // TreeRun also expects exit code 0 and lines of at most 79 characters, so odd bus numbers may
    // cost neither.
    for (const Case& c : cases) {
        EXPECT_EQ(TreeRun(MachineText(c.functions)), kNoNames + Lines(c.lines)) << c.what;
    }
}

TEST(TreeListingTest, BridgesAreFollowedSixteenLevelsDown) {
    // A chain of 17 bridges, bus N's to bus N + 1, all ranges nested up to
    // bus 17: the one on level 16 is not followed, and bus 17 comes last.
    std::vector<Fn> functions;
    // Owns the address texts that the Fn entries point to. It is filled completely before the
    // first c_str() is taken, because growing the vector can move the strings and leave earlier
    // pointers dangling.
    std::vector<std::string> addresses;
    for (int bus = 0; bus <= 17; ++bus) {
        char address[8];
        std::snprintf(address, sizeof address, "%02x:00.0", bus);
        addresses.push_back(address);
    }
    for (int bus = 0; bus <= 16; ++bus) {
        // Each range is N + 1 to 17, so it lies inside the one above and no overlap note can end
        // the chain before the depth limit does.
        functions.push_back(Bridge(addresses[bus].c_str(), static_cast<uint8_t>(bus + 1), 17));
    }
    functions.push_back(Nic(addresses[17].c_str()));
    std::vector<std::string> lines;
    for (int level = 0; level <= 16; ++level) {
        // Room for two-digit buses: "[16]:[ 0]" and five blanks make 14 characters and the
        // terminating zero.
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "[%d]:[ 0]     ", level);
        // With one function on each bus, every level is the last of its bus, so the cells above it
        // are blank. Level 1 has "\-" alone; level 16 has 30 blanks and then "\-", 32 columns in
        // all.
        const std::string art =
            level == 0 ? "" : std::string(2 * (level - 1), ' ') + "\\-";
        lines.push_back(art + prefix + "PCI-PCI    8086:2448");
    }
    // The note stands one level below the bridge on level 16, so 2 * 16 blanks come before its
    // "\-".
    lines.push_back(std::string(32, ' ') + "\\-(bus 17: too deep)");
    lines.push_back(kUnreached.substr(0, kUnreached.size() - 2));
    lines.push_back("[17]:[ 0]     EtherNet   8086:100E");
    EXPECT_EQ(TreeRun(MachineText(functions)), kNoNames + Lines(lines));
}

TEST(TreeListingTest, LongNamesGoOnUnderTheLineArt) {
    // Names of identify.pci.ids; the identify part of a line on level N
    // has 79 - 2N columns, its continuation lines begin with the cells.
    const std::string machine = MachineText({
        Bridge("00:01.0", 1, 2),
        Bridge("01:00.0", 2, 2),
        Nic("01:03.0"),
        Nic("02:00.0"),
    });
    // The first cell is "| " because 01:03.0 is still to come on bus 1, the second is blank
    // because 02:00.0 is the last on bus 2. The 34 blanks span the columns before the name: 13 for
    // the address, 11 for the class, 9 for the IDs and one blank.
    const std::string under1 = "|   " + std::string(34, ' ');  // level 2, under one with more
    // At level 1 the name has 79 - 2 - 34 = 43 columns, at level 2 it has 41. The text "long
    // enough to need two continuation lines" is 42 long, so it fits here, while under bus 2 its
    // last word goes onto a line of its own.
    const std::string last1 = "  " + std::string(34, ' ');     // level 1, the last one
    EXPECT_EQ(TreeRun(machine, {"-t"}, true),
              kHeader + " (pci.ids 2099.01.02)\r\n" + Lines({
                  "[0]:[ 1]     PCI-PCI    8086:2448 Intel Corporation | 82801 Mobile PCI Bridge",
                  "+-[1]:[ 0]     PCI-PCI    8086:2448 Intel Corporation | 82801 Mobile PCI Bridge",
                  "| \\-[2]:[ 0]     EtherNet   8086:100E Intel Corporation | 82540EM Gigabit",
                  under1 + "Ethernet Controller with a name that is",
                  under1 + "long enough to need two continuation",
                  under1 + "lines",
                  "\\-[1]:[ 3]     EtherNet   8086:100E Intel Corporation | 82540EM Gigabit",
                  last1 + "Ethernet Controller with a name that is",
                  last1 + "long enough to need two continuation lines",
              }));
}

// The letter, its precedence and what an action writes.
TEST(TreeListingTest, TheLetterTSelectsTheTreeBeforeI) {
    const std::string machine = MachineText({Host("00:00.0"), Bridge("00:01.0", 1, 1), Nic("01:00.0")});
    // The same three lines are expected for each spelling below, with or without -i beside it and
    // in either order.
    const std::string tree = kNoNames + Lines({
        "[0]:[ 0]     HOST BUS   8086:1237",
        "[0]:[ 1]     PCI-PCI    8086:2448",
        "\\-[1]:[ 0]     EtherNet   8086:100E",
    });
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-t"}, {"/T"}, {"tree"}, {"T"}, {"-t", "-i"}, {"-i", "-t"}}) {
        EXPECT_EQ(TreeRun(machine, words), tree) << words[0];
    }
    // The vendor listing wins over the tree, and so does the base-address listing below. rfind
    // with position 0 looks at the start of the text alone, so 0 means that it begins with this
    // header.
    EXPECT_EQ(TreeRun(machine, {"-t", "-v"}).rfind("Bus Dev Func Class      Vendor     VenID", 0), 0u);
    EXPECT_EQ(TreeRun(machine, {"-b", "-t"}).rfind("Bus Dev Func  Class      Base address", 0), 0u);
}

TEST(TreeListingTest, AnActionWritesAsForTheOtherListings) {
    const std::string machine = MachineText({Host("00:00.0"), Bridge("00:01.0", 1, 1), Nic("01:00.0")});
    // Runs the machine afresh and returns its port writes in order. Keeping just port and value
    // makes two runs comparable with ==.
    auto writes = [&](const std::vector<std::string>& words) {
        SimulatedPc pc(MachineFromText(machine));
        pc.RecordPortWrites();
        pc.SetCommandWords(words);
        EXPECT_EQ(pc.Run(), 0);
        std::vector<std::pair<uint16_t, uint32_t>> list;
        for (const PortWrite& write : pc.PortWrites()) {
            list.emplace_back(write.port, write.value);
        }
        return list;
    };
    // The action without the tree is the yardstick: adding -t may neither add, drop nor reorder a
    // write, and the tree alone must write nothing.
    const auto status = writes({"-s"});
    EXPECT_EQ(status.size(), 2u * 3);  // address and data for each function
    EXPECT_EQ(writes({"-t", "-s"}), status);
    EXPECT_TRUE(writes({"-t"}).empty());
    // The lines are drawn from the headers as they read after the writes.
    EXPECT_EQ(TreeRun(machine, {"-t", "-s"}), TreeRun(machine, {"-t"}));
}

}  // namespace
