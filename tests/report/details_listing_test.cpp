// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The details listing as docs/capability-listing.md writes it down, run
// whole on small machine files: the names of every ID, each decoded
// capability with its fields set and clear, the lines that end a list early,
// the bridge's subsystem line and what the listing reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "pci/bios_functions.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"

namespace {

// Runs the program on simulated machines and compares the details listing with the expected text.
// Function builds a configuration space byte by byte and writes it as machine file text;
// RunDetails joins such functions with BIOS statements, runs a SimulatedPc and returns the output
// after the column header, along with the recorded interrupts. Listing and ExpectLines shorten
// this for one function and for tables of single capabilities. Each run builds a machine of its
// own, so tests share nothing but constants. This string also marks where RunDetails starts to
// cut.
const std::string kHeader = "Bus Dev Func Class      IDs       Vendor | Device";
// The line of an unchanged Function when no ID file is there: bus 0, device 0 and bare numbers
// without names.
const std::string kFunctionLine = "[0]:[ 0]     HOST BUS   8086:1237\r\n";

// Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an empty
// string, not an error.
std::string FileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One function of a machine file: 256 configuration bytes (or the first
// `given` of them), a host bridge 8086:1237 with the Capabilities List bit
// and its pointer at 40h unless the test changes them.
struct Function {
    std::string address = "00:00.0";
    uint8_t bytes[256] = {};
    // Text writes whole rows, so this has to be a multiple of 16 and at most 256; 64 gives the
    // rows 00h to 30h.
    int given = 256;

    // Status bit 4 announces the list. With the bytes at 40h still 0, the default list is one
    // capability of ID 00h whose next pointer ends it.
    Function() {
        Word(0x00, 0x8086);
        Word(0x02, 0x1237);
        Word(0x0A, 0x0600);
        Word(0x06, 0x0010);
        bytes[0x34] = 0x40;
    }
    // Returns the object so that calls can be chained. On a temporary, the reference is good until
    // the end of the full expression, which is why callers copy the result into a Function at
    // once.
    Function& Byte(int offset, uint8_t value) {
        bytes[offset] = value;
        return *this;
    }
    // Stores the low byte first, as configuration space does: 1237h at 02h puts 37h at 02h and 12h
    // at 03h. The offset has to leave room for the second byte.
    Function& Word(int offset, uint16_t value) {
        bytes[offset] = static_cast<uint8_t>(value);
        bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
        return *this;
    }
    // In the first dword of a capability, the ID is the lowest byte and the next pointer the one
    // above it: 000CFE09h is ID 09h, next FEh, then 0Ch and 00h.
    Function& Dword(int offset, uint32_t value) {
        Word(offset, static_cast<uint16_t>(value));
        return Word(offset + 2, static_cast<uint16_t>(value >> 16));
    }
    // Gives the address line, then rows such as "00: 86 80 37 12" with 16 bytes each.
    std::string Text() const {
        std::string text = address + " function\n";
        // Each piece is three characters and the terminator, since no row starts above F0h.
        char line[8];
        for (int row = 0; row < given; row += 16) {
            snprintf(line, sizeof line, "%02x:", row);
            text += line;
            for (int i = row; i < row + 16; ++i) {
                snprintf(line, sizeof line, " %02x", bytes[i]);
                text += line;
            }
            text += "\n";
        }
        return text;
    }
};

// A function whose one capability lies at 40h: its dwords from 40h on.
Function WithCapability(const std::vector<uint32_t>& dwords) {
    Function function;
    for (size_t i = 0; i < dwords.size(); ++i) {
        // Bits 15..8 of the first dword are the next pointer; callers leave them 0 so that the
        // list ends here. Up to 48 dwords fit between 40h and FFh.
        function.Dword(0x40 + static_cast<int>(i) * 4, dwords[i]);
    }
    return function;
}

struct DetailsRun {
    std::string listing;  // everything after the column header and its state line
    // What the simulated machine recorded during the run; CapabilityReads picks the configuration
    // reads out of it.
    std::vector<InterruptCall> calls;
};

// Expects exit status 0 and the details column header, so runs that end otherwise or choose
// another report have to build their own SimulatedPc. The statements go ahead of the functions in
// the machine text.
DetailsRun RunDetails(const std::vector<Function>& functions, const std::string& statements = "",
               bool withIds = false, const std::vector<std::string>& words = {"-d"}) {
    // An MCFG whose window gives no extended capability (the bytes at 100h
    // read 00h): the extended list, tested on its own, adds no line here.
    std::string text = "bios version=2.10 mechanism=0x01\nmcfg\n" + statements;
    for (const Function& function : functions) {
        text += function.Text();
    }
    SimulatedPc pc(MachineFromText(text));
    if (withIds) {
        // The file has to be in place before Run; without it the program says that it was not
        // found, and the cut below expects that line.
        pc.PlaceFile("A:\\BUSROLL.IDS", FileBytes(BUSROLL_TEST_IDS));
    }
    pc.SetCommandWords(words);
    // Recording is switched on ahead of Run, so that the reads of the whole run are caught.
    pc.RecordInterrupts();
    EXPECT_EQ(pc.Run(), 0);
    const std::string& out = pc.Output();
    size_t start = out.find(kHeader);
    // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_NE(start, std::string::npos) << out;
    // The column line, and without the file the line that says so.
    start = out.find("\r\n", start) + 2;
    if (!withIds) {
        // 23 is the length of the message with its CR and LF: 11 for the name, 10 for " not
        // found", 2 for the line end.
        EXPECT_EQ(out.compare(start, 23, "BUSROLL.IDS not found\r\n"), 0);
        start += 23;
    }
    // Both members are handed over by value, so they outlive the simulated PC.
    return {out.substr(start), pc.Interrupts()};
}

// The plain "-d" run without the ID file; statements can make single BIOS reads fail.
std::string Listing(const Function& function, const std::string& statements = "") {
    return RunDetails({function}, statements).listing;
}

TEST(DetailsListingTest, EveryIdHasItsName) {
    // A chain of every ID 00h to 16h and FFh, one dword each from 40h: only
    // the line starts are compared here, the fields have their own tests.
    const std::vector<std::pair<uint8_t, std::string>> names = {
        {0x00, "unknown"},      {0x01, "Power mgmt"},   {0x02, "AGP"},
        {0x03, "Product data"}, {0x04, "Slot numbers"}, {0x05, "MSI"},
        {0x06, "Hot swap"},     {0x07, "PCI-X"},        {0x08, "HyperTransport"},
        {0x09, "Vendor"},       {0x0A, "Debug port"},   {0x0B, "CPCI control"},
        {0x0C, "Hot-plug"},     {0x0D, "Subsystem"},    {0x0E, "AGP 8x"},
        {0x0F, "Secure"},       {0x10, "PCI Express"},  {0x11, "MSI-X"},
        {0x12, "SATA"},         {0x13, "Features"},     {0x14, "Allocation"},
        {0x15, "Portal bridge"}, {0x16, "unknown"},     {0xFF, "unknown"},
    };
    Function function;
    for (size_t i = 0; i < names.size(); ++i) {
        // Entries lie 8 bytes apart, so the 24 names take 40h to FFh exactly, the last one at F8h.
        // One more would start at 100h, outside the space. Decoders read into the entries that
        // follow, which is why field values are of no interest here.
        const int offset = 0x40 + static_cast<int>(i) * 8;
        // The last entry points to 00h, which ends the list.
        const uint8_t next = i + 1 < names.size() ? static_cast<uint8_t>(offset + 8) : 0;
        function.Byte(offset, names[i].first).Byte(offset + 1, next);
    }
    const std::string listing = Listing(function);
    // rfind with position 0 can match at the very start alone, so this is a test for a prefix.
    ASSERT_EQ(listing.rfind(kFunctionLine, 0), 0u) << listing;
    // From here on, this is the start of the capability line to be checked next.
    size_t at = kFunctionLine.size();
    for (size_t i = 0; i < names.size(); ++i) {
        char start[16];
        snprintf(start, sizeof start, "    [%02X] %02X ", 0x40 + static_cast<unsigned>(i) * 8,
                 names[i].first);
        const std::string expected = start + names[i].second;
        ASSERT_EQ(listing.compare(at, expected.size(), expected), 0)
            << "ID " << std::hex << int(names[i].first) << ":\n" << listing.substr(at);
        // Rejects a name that goes on: "MSI" is also the start of "MSI-X", but there the next
        // character is a dash.
        const char after = listing[at + expected.size()];
        EXPECT_TRUE(after == ' ' || after == '\r') << names[i].second;
        // On to the next capability line: past continuation lines.
        do {
            // Continuation lines start with 12 blanks, while a capability line has its bracket
            // after four. At the end of the text the comparison sees an empty string and the loop
            // stops.
            at = listing.find("\r\n", at) + 2;
        } while (listing.compare(at, 12, std::string(12, ' ')) == 0);
    }
    // Nothing may follow the last capability, so a line too many is caught as well.
    EXPECT_EQ(at, listing.size()) << listing.substr(at);
}

TEST(DetailsListingTest, NameOnlyCapabilitiesShowNoFields) {
    for (const uint8_t id : {0x03, 0x04, 0x06, 0x07, 0x08, 0x0B, 0x0C, 0x0F, 0x12, 0x15, 0x00, 0x42}) {
        // All data bits are set, so a field decoded by mistake would show. Bits 15..8 stay 0, as
        // they are the next pointer.
        const std::string listing = Listing(WithCapability({0xFFFF0000u | id, 0xFFFFFFFF}));
        const std::string line = listing.substr(kFunctionLine.size());
        EXPECT_EQ(line.substr(0, 12), "    [40] " + [&] {
            char text[4];
            snprintf(text, sizeof text, "%02X ", id);
            return std::string(text);
        }()) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_EQ(line.find('='), std::string::npos) << line;
        // The dash of a clear flag is not looked for, because names such as "Hot-plug" and "PCI-X"
        // contain one.
        EXPECT_EQ(line.find('+'), std::string::npos) << line;
    }
}

struct FieldCase {
    const char* what;
    // Registers beyond the given dwords read as 0.
    std::vector<uint32_t> dwords;  // from 40h
    // Continuation lines are part of the text, each indented by 12 blanks.
    std::string lines;             // the capability's lines
};

// Compares the entire listing, so an extra line after the capability fails too.
void ExpectLines(const std::vector<FieldCase>& cases) {
    for (const FieldCase& c : cases) {
        EXPECT_EQ(Listing(WithCapability(c.dwords)), kFunctionLine + c.lines) << c.what;
    }
}

// C9C3h has bits 15, 14 and 11 set for D3cold, D3hot and D0, and bits 10 and 9 clear for D2 and
// D1. The cases also pin the line width: the first line with every field set is 79 characters
// long, while in the mix PMEEn+ would end at 80 and so moves to the next line.
TEST(DetailsListingTest, PowerManagement) {
    ExpectLines({
        {"every field clear", {0x00000001, 0x00000000},
         "    [40] 01 Power mgmt v0 D1- D2- PME=none State=D0 NoSoftRst- PMEEn- PMESt-\r\n"},
        {"every field set", {0xFFFF0001, 0xFFFFFFFF},
         "    [40] 01 Power mgmt v7 D1+ D2+ PME=D0,D1,D2,D3hot,D3cold State=D3 NoSoftRst+\r\n"
         "            PMEEn+ PMESt+\r\n"},
        // PMC C9C3h: version 3, D1 and D2 clear, PME# from D0, D3hot and
        // D3cold; PMCSR 0102h: D2 with PME enabled.
        {"a mix", {0xC9C30001, 0x00000102},
         "    [40] 01 Power mgmt v3 D1- D2- PME=D0,D3hot,D3cold State=D2 NoSoftRst-\r\n"
         "            PMEEn+ PMESt-\r\n"},
    });
}

TEST(DetailsListingTest, Agp) {
    ExpectLines({
        // Status: RQ 1Fh, SBA, FW, 4 GB, AGP 3.0 mode, rates 011b; Command:
        // enabled at rate 010b.
        {"AGP 3.0 mode", {0x00300002, 0x1F00023B, 0x00000102},
         "    [40] 02 AGP v3.0 Rates=x4,x8 RQ=32 SBA+ FW+ 4GB+ Enable+ Rate=x8\r\n"},
        {"AGP 2.0 mode", {0x00200002, 0x07000007, 0x00000004},
         "    [40] 02 AGP v2.0 Rates=x1,x2,x4 RQ=8 SBA- FW- 4GB- Enable- Rate=x4\r\n"},
        {"nothing set, as AGP 8x", {0x0035000E, 0x00000000, 0x00000000},
         "    [40] 0E AGP 8x v3.5 Rates=none RQ=1 SBA- FW- 4GB- Enable- Rate=none\r\n"},
        // In AGP 3.0 mode bit 2 of a rate is not shown.
        {"bit 2 in AGP 3.0 mode", {0x00300002, 0x0000000C, 0x00000004},
         "    [40] 02 AGP v3.0 Rates=none RQ=1 SBA- FW- 4GB- Enable- Rate=none\r\n"},
    });
}

// Vector counts are powers of two, enabled before capable: in 0115h, bits 6..4 are 1 for 2 and
// bits 3..1 are 2 for 4. Bit 7 makes the address 64 bits wide, which moves the data from +8 to
// +0Ch. The reserved codes go through the same power: 7Ch holds 7 and 6, hence 128/64.
TEST(DetailsListingTest, Msi) {
    ExpectLines({
        // Message Control 0115h: enabled, 4 vectors capable, 2 enabled,
        // per-vector masking; the data is the low half of +8.
        {"32-bit", {0x01150005, 0xFEE0300C, 0xABCD4189},
         "    [40] 05 MSI Enable+ Vectors=2/4 64bit- Mask+ Addr=FEE0300C Data=4189\r\n"},
        {"64-bit", {0x00800005, 0xFEE0100C, 0x00000001, 0x00000041},
         "    [40] 05 MSI Enable- Vectors=1/1 64bit+ Mask- Addr=00000001FEE0100C\r\n"
         "            Data=0041\r\n"},
        {"32 vectors capable and enabled", {0x005A0005, 0x00000000, 0x00000000},
         "    [40] 05 MSI Enable- Vectors=32/32 64bit- Mask- Addr=00000000 Data=0000\r\n"},
        {"the reserved values 6 and 7", {0x007C0005, 0x00000000, 0x00000000},
         "    [40] 05 MSI Enable- Vectors=128/64 64bit- Mask- Addr=00000000 Data=0000\r\n"},
    });
}

// The size field is the entry count less one: 00Fh gives 16 and 7FFh gives 2048. The low three
// bits of the table and PBA dwords pick the BAR and are cleared from the offset, so 2004h is
// BAR4+00002000.
TEST(DetailsListingTest, Msix) {
    ExpectLines({
        {"enabled and masked, 16 entries", {0xC00F0011, 0x00002004, 0x00003001},
         "    [40] 11 MSI-X Enable+ Masked+ Size=16 Table=BAR4+00002000 PBA=BAR1+00003000\r\n"},
        {"every field clear", {0x00000011, 0x00000000, 0x00000000},
         "    [40] 11 MSI-X Enable- Masked- Size=1 Table=BAR0+00000000 PBA=BAR0+00000000\r\n"},
        {"the largest table", {0x07FF0011, 0xFFFFFFFF, 0xFFFFFFF8},
         "    [40] 11 MSI-X Enable- Masked- Size=2048 Table=BAR7+FFFFFFF8\r\n"
         "            PBA=BAR0+FFFFFFF8\r\n"},
    });
}

// A PCI Express capability at 40h: Capabilities (bits 31..16 of 40h), then
// Device Capabilities, Device Control, Link Capabilities, Link Status (bits
// 31..16 of 50h), Slot Capabilities and, at 6Ch, Link Capabilities 2.
std::vector<uint32_t> PciExpress(uint16_t capabilities, uint32_t deviceCapabilities,
                                 uint32_t deviceControl, uint32_t linkCapabilities,
                                 uint16_t linkStatus, uint32_t slotCapabilities,
                                 uint32_t linkCapabilities2) {
    // Twelve dwords reach from +00h to +2Ch, which is 6Ch for a capability at 40h. The ones not
    // set below stay 0.
    std::vector<uint32_t> dwords(12);
    dwords[0] = static_cast<uint32_t>(capabilities) << 16 | 0x10;
    dwords[1] = deviceCapabilities;
    dwords[2] = deviceControl;
    dwords[3] = linkCapabilities;
    // The low half of this dword, Link Control, stays 0.
    dwords[4] = static_cast<uint32_t>(linkStatus) << 16;
    dwords[5] = slotCapabilities;
    dwords[11] = linkCapabilities2;
    return dwords;
}

// Sizes are 128 shifted left by a code, payload printed as set/supported: Device Control 50A0h has
// code 5 in bits 14..12 and in bits 7..5, so both are 4096. Registers that do not apply are filled
// with ones, so a field printed from them would stand out: the link of types 9 and Ah, the slot of
// a port without its slot bit, and the supported speeds of a version 1 capability.
TEST(DetailsListingTest, PciExpress) {
    ExpectLines({
        // Version 2, a root port with a slot; 256 bytes supported, 128 set,
        // read requests of 512; a 5 GT/s x4 link with both ASPM states,
        // port 7, training at 2.5 GT/s x4; slot 3 of 25 W; 2.5 to 8 GT/s.
        {"a root port with a slot",
         PciExpress(0x0142, 0x00000001, 0x00002000, 0x07000C42, 0x0841, 0x00180C80, 0x0000000E),
         "    [40] 10 PCI Express v2 RootPort Slot+ Payload=128/256 ReadReq=512\r\n"
         "            Link=5GT/s,x4 ASPM=L0s,L1 Port=7 Now=2.5GT/s,x4 Train+ SlotNo=3\r\n"
         "            Power=25W Speeds=2.5,5,8\r\n"},
        {"a version 1 endpoint: no slot, no speeds",
         PciExpress(0x0001, 0x00000000, 0x00000000, 0x00000011, 0x0000, 0xFFFFFFFF, 0xFFFFFFFF),
         "    [40] 10 PCI Express v1 Endpoint Payload=128/128 ReadReq=128 Link=2.5GT/s,x1\r\n"
         "            ASPM=none Port=0 Now=0GT/s,x0 Train-\r\n"},
        {"a downstream port without its slot bit",
         PciExpress(0x0062, 0x00000005, 0x000050A0, 0xFF0003F6, 0x03F3, 0xFFFFFFFF, 0x00000000),
         "    [40] 10 PCI Express v2 Downstream Slot- Payload=4096/4096 ReadReq=4096\r\n"
         "            Link=64GT/s,x63 ASPM=none Port=255 Now=8GT/s,x63 Train- Speeds=none\r\n"},
        {"a root complex integrated endpoint has no link",
         PciExpress(0x0092, 0x00000002, 0x000030C0, 0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF),
         "    [40] 10 PCI Express v2 RCiEP Payload=8192/512 ReadReq=1024\r\n"},
        {"an event collector has none either",
         PciExpress(0x00A1, 0x00000000, 0x00000000, 0xFFFFFFFF, 0xFFFF, 0, 0),
         "    [40] 10 PCI Express v1 RCEC Payload=128/128 ReadReq=128\r\n"},
        // Reserved type 2, speed values 0 and 7, every supported speed.
        {"reserved values show their numbers",
         PciExpress(0x0022, 0x00000000, 0x00000000, 0x00000017, 0x0010, 0x00000000, 0x000000FE),
         "    [40] 10 PCI Express v2 2 Payload=128/128 ReadReq=128 Link=7GT/s,x1\r\n"
         "            ASPM=none Port=0 Now=0GT/s,x1 Train- Speeds=2.5,5,8,16,32,64,128\r\n"},
        {"the other types' names",
         PciExpress(0x0051, 0, 0, 0, 0, 0, 0),
         "    [40] 10 PCI Express v1 Upstream Payload=128/128 ReadReq=128 Link=0GT/s,x0\r\n"
         "            ASPM=none Port=0 Now=0GT/s,x0 Train-\r\n"},
    });
    // The type is in bits 7..4. Bh has no name and is shown as a decimal 11.
    const std::vector<std::pair<uint16_t, const char*>> types = {
        {0x0011, "Legacy"}, {0x0071, "ToPCI"}, {0x0081, "FromPCI"}, {0x00B1, "11"}};
    for (const auto& [capabilities, name] : types) {
        const std::string listing = Listing(WithCapability(PciExpress(capabilities, 0, 0, 0, 0, 0, 0)));
        // Asks for the position and not just for a match, so the capability has to follow the
        // function line directly.
        EXPECT_EQ(listing.find(std::string("    [40] 10 PCI Express v1 ") + name + " Payload="),
                  kFunctionLine.size())
            << listing;
    }
}

TEST(DetailsListingTest, SlotPowerLimits) {
    // Slot Capabilities value (bits 14..7) and scale (16..15): the text.
    const std::vector<std::tuple<uint32_t, uint32_t, const char*>> limits = {
        {65, 1, "65x0.1W"},     {250, 0, "250W"},       {0xF0, 0, "240W"}, {0xF2, 0, "242W"},
        {255, 3, "255x0.001W"}, {100, 2, "100x0.01W"},  {0, 0, "0W"},      {1, 1, "1x0.1W"},
    };
    for (const auto& [value, scale, text] : limits) {
        // Slot number 1 goes into bit 19, clear of the power fields. For 65 and scale 1 the sum is
        // 80000h + 8000h + 2080h = 8A080h. The scale is printed as a factor and not multiplied
        // out; scale 0 has none.
        const uint32_t slot = 1u << 19 | scale << 15 | value << 7;
        const std::string listing =
            Listing(WithCapability(PciExpress(0x0141, 0, 0, 0x11, 0x0011, slot, 0)));
        // The power limit is the last field of a version 1 port, so the line end can be part of
        // the match. With the blank before the name, this makes it the complete field.
        EXPECT_NE(listing.find(std::string(" Power=") + text + "\r\n"), std::string::npos)
            << value << " " << scale << ":\n" << listing;
    }
}

// Bits beside the decoded ones are set to show that they are masked: FF0Ch gives a length of 0Ch,
// and C3h keeps its low six bits for 3 entries. In 20A0h the top three bits are BAR 1 and the
// other 13 the offset 00A0h. The subsystem has its vendor in the low half.
TEST(DetailsListingTest, SmallerCapabilities) {
    ExpectLines({
        {"vendor specific", {0xFF0C0009}, "    [40] 09 Vendor Len=12\r\n"},
        {"debug port", {0x20A0000A}, "    [40] 0A Debug port BAR=1 Offset=00A0\r\n"},
        {"debug port, every bit", {0xFFFF000A}, "    [40] 0A Debug port BAR=7 Offset=1FFF\r\n"},
        {"bridge subsystem", {0x0000000D, 0x141610CF}, "    [40] 0D Subsystem 10CF:1416\r\n"},
        {"advanced features, set", {0x03060013, 0x00000100}, "    [40] 13 Features TP+ FLR+ Pending+\r\n"},
        {"advanced features, clear", {0xFC060013, 0xFFFFFEFF},
         "    [40] 13 Features TP- FLR- Pending-\r\n"},
        {"enhanced allocation", {0xFFC30014}, "    [40] 14 Allocation Entries=3\r\n"},
    });
}

TEST(DetailsListingTest, ListsThatEndEarly) {
    // Each message names in brackets where the bad pointer or register was met: 34h or 14h for the
    // header's pointer, or else the capability concerned.
    struct Case {
        const char* what;
        Function function;
        // Extra machine statements, such as a read that is to fail.
        std::string statements;
        std::string lines;
    };
    std::vector<Case> cases;
    cases.push_back({"a pointer below 40h", Function().Byte(0x34, 0x12), "",
                     "    [34] next 12h below 40h, list ends\r\n"});
    // 3Fh is unaligned too; the text shows that the lower bound is checked first.
    cases.push_back({"a pointer into the header's last byte", Function().Byte(0x34, 0x3F), "",
                     "    [34] next 3Fh below 40h, list ends\r\n"});
    cases.push_back({"an unaligned pointer", Function().Byte(0x34, 0x41), "",
                     "    [34] next 41h not dword-aligned, list ends\r\n"});
    // The capability is listed before its next pointer is judged, so the message comes after its
    // line.
    cases.push_back({"an unaligned next pointer", Function().Dword(0x40, 0x000CFE09), "",
                     "    [40] 09 Vendor Len=12\r\n"
                     "    [40] next FEh not dword-aligned, list ends\r\n"});
    // 50h points back to 40h. Both are listed once, and the message stands at the one that closes
    // the loop.
    cases.push_back({"a loop of two", Function().Dword(0x40, 0x00085009).Dword(0x50, 0x00104009),
                     "",
                     "    [40] 09 Vendor Len=8\r\n"
                     "    [50] 09 Vendor Len=16\r\n"
                     "    [50] next 40h listed before, list ends\r\n"});
    cases.push_back({"a capability that points at itself", Function().Dword(0x40, 0x00084009), "",
                     "    [40] 09 Vendor Len=8\r\n"
                     "    [40] next 40h listed before, list ends\r\n"});
    Function shortDump;
    // Four rows stop at 3Fh, so the pointer DCh is aligned and in range, but there is nothing to
    // read.
    shortDump.given = 64;
    shortDump.Byte(0x34, 0xDC);
    cases.push_back({"a 64-byte dump", shortDump, "", "    [34] next DCh unreadable, list ends\r\n"});
    // The failing offset 52h lies inside the dword at 50h, which is enough to make that dword
    // unreadable.
    cases.push_back({"a dword the BIOS fails",
                     Function().Dword(0x40, 0x00085009).Dword(0x50, 0x00000009),
                     "fail at=00:00.0 offset=0x52\n",
                     "    [40] 09 Vendor Len=8\r\n"
                     "    [40] next 50h unreadable, list ends\r\n"});
    // The dword at 40h reads well, but its second register does not. The message takes the place
    // of the capability line, so no half-decoded fields appear.
    cases.push_back({"a register the BIOS fails", Function().Dword(0x40, 0x00000001),
                     "fail at=00:00.0 offset=0x44\n", "    [40] register 44h unreadable, list ends\r\n"});
    // A version 1 endpoint at F0h needs Link Status at 100h.
    cases.push_back({"registers past FFh",
                     Function().Byte(0x34, 0xF0).Dword(0xF0, 0x00010010).Dword(0xFC, 0x11), "",
                     "    [F0] register 100h unreadable, list ends\r\n"});
    // A 64-bit MSI at F4h: its data would be at 100h.
    cases.push_back({"an MSI's data past FFh",
                     Function().Byte(0x34, 0xF4).Dword(0xF4, 0x00800005), "",
                     "    [F4] register 100h unreadable, list ends\r\n"});
    // A 32-bit MSI at F4h fits.
    cases.push_back({"a 32-bit MSI at the end", Function().Byte(0x34, 0xF4).Dword(0xF4, 0x00000005),
                     "", "    [F4] 05 MSI Enable- Vectors=1/1 64bit- Mask- Addr=00000000 Data=0000\r\n"});
    Function card;
    // Header type 2 has its pointer at 14h. 34h is cleared, so a listing taken from there would be
    // empty.
    card.Byte(0x0E, 0x02).Byte(0x34, 0x00).Byte(0x14, 0x80).Dword(0x80, 0x00000009);
    cases.push_back({"a CardBus bridge's pointer at 14h", card, "", "    [80] 09 Vendor Len=0\r\n"});
    Function cardBelow;
    // 34h still holds a good pointer to 40h here, but the message has to name 14h.
    cardBelow.Byte(0x0E, 0x02).Byte(0x14, 0x20);
    cases.push_back({"a CardBus pointer below 40h", cardBelow, "",
                     "    [14] next 20h below 40h, list ends\r\n"});
    // FFEFh has all status bits but bit 4 set, so neither another bit nor the valid pointer and
    // capability may start a list.
    cases.push_back({"without the Capabilities List bit", Function().Word(0x06, 0xFFEF).Dword(0x40, 9),
                     "", ""});
    // A zero pointer is an empty list and not an error, so it gives no message.
    cases.push_back({"a pointer of 00h", Function().Byte(0x34, 0x00), "", ""});
    for (Case& c : cases) {
        EXPECT_EQ(Listing(c.function, c.statements), kFunctionLine + c.lines) << c.what;
    }
}

// Capabilities are dword-aligned, start at 40h or above and are listed once each, so (FCh - 40h) /
// 4 + 1 = 48 is the most a list can hold.
TEST(DetailsListingTest, AFullListHoldsFortyEightCapabilities) {
    Function full;
    for (int offset = 0x40; offset <= 0xFC; offset += 4) {
        // ID 16h has no decoder, so one dword per entry is enough. The last one points to 00h.
        full.Byte(offset, 0x16).Byte(offset + 1, static_cast<uint8_t>(offset == 0xFC ? 0 : offset + 4));
    }
    std::string lines;
    for (int offset = 0x40; offset <= 0xFC; offset += 4) {
        char line[32];
        snprintf(line, sizeof line, "    [%02X] 16 unknown\r\n", offset);
        lines += line;
    }
    EXPECT_EQ(Listing(full), kFunctionLine + lines);
    // Turns the final pointer back to the start: all 48 are still listed, and the step after them
    // is refused as a repeat.
    full.Byte(0xFD, 0x40);
    EXPECT_EQ(Listing(full), kFunctionLine + lines + "    [FC] next 40h listed before, list ends\r\n");
}

// Both functions have a capability at 40h. The second is listed without a complaint, so the
// offsets already seen are kept per function.
TEST(DetailsListingTest, TheNextFunctionFollowsAnEarlyEnd) {
    Function looping = Function().Dword(0x40, 0x00004009);
    Function next = Function().Dword(0x40, 0x00030014);
    next.address = "00:01.0";
    EXPECT_EQ(RunDetails({looping, next}).listing,
              kFunctionLine + "    [40] 09 Vendor Len=0\r\n"
                              "    [40] next 40h listed before, list ends\r\n"
                              "[0]:[ 1]     HOST BUS   8086:1237\r\n"
                              "    [40] 14 Allocation Entries=3\r\n");
}

// identify.pci.ids names 8086:2448 with a subsystem 8086:2448 under it.
Function Bridge(uint32_t subsystemAt2C) {
    Function bridge;
    // Header type 01h and class 0604h make it a PCI bridge. The vendor stays at the constructor's
    // 8086h.
    bridge.Word(0x02, 0x2448).Word(0x0A, 0x0604).Byte(0x0E, 0x01).Dword(0x2C, subsystemAt2C);
    return bridge;
}

// The subsystem line is printed ahead of the capability lines although its numbers come from the
// list, so the list has to be followed before it is printed. With two subsystem capabilities the
// first one, at 50h, supplies the line, and the other is merely listed.
TEST(DetailsListingTest, ABridgeShowsItsSubsystemFromItsCapability) {
    const std::string bridgeLine =
        "[0]:[ 0]     PCI-PCI    8086:2448 Intel Corporation | 82801 Mobile PCI Bridge\r\n";
    const std::string subsystemLine =
        "             Subsystem  8086:2448 Intel Corporation | Bridge words that a\r\n"
        "                                  bridge does not show\r\n";
    // The capability after another one; 2Ch holds no subsystem in a bridge.
    Function bridge = Bridge(0x11001AF4).Dword(0x40, 0x00005009).Dword(0x50, 0x0000600D)
                          .Dword(0x54, 0x24488086).Dword(0x60, 0x0000000D).Dword(0x64, 0x11001AF4);
    EXPECT_EQ(RunDetails({bridge}, "", true).listing,
              bridgeLine + subsystemLine +
                  "    [40] 09 Vendor Len=0\r\n"
                  "    [50] 0D Subsystem 8086:2448\r\n"
                  "    [60] 0D Subsystem 1AF4:1100\r\n");
    // Without the capability, or past an early end, the bridge has no subsystem line.
    Function without = Bridge(0x24488086).Dword(0x40, 0x00000009);
    // 2Ch holds numbers that the ID file knows, so a subsystem line would show that they were
    // wrongly taken from there.
    EXPECT_EQ(RunDetails({without}, "", true).listing,
              bridgeLine + "    [40] 09 Vendor Len=0\r\n");
    // The dword at 44h looks like a subsystem capability, but the pointer 41h ends the list before
    // it, so it must not be found.
    Function cut = Bridge(0x24488086).Dword(0x40, 0x00004109).Dword(0x44, 0x0000000D);
    EXPECT_EQ(RunDetails({cut}, "", true).listing,
              bridgeLine + "    [40] 09 Vendor Len=0\r\n"
                           "    [40] next 41h not dword-aligned, list ends\r\n");
    // The identify listing itself reads no capability: a bridge has no subsystem line there.
    EXPECT_EQ(RunDetails({bridge}, "", true, {"-i"}).listing, bridgeLine);
}

// The BIOS reads of configuration space above the header in one run.
std::map<std::pair<uint16_t, uint16_t>, int> CapabilityReads(const std::vector<InterruptCall>& calls) {
    // Keyed by BX, which names bus, device and function, and by DI, the register offset. The value
    // counts the reads.
    std::map<std::pair<uint16_t, uint16_t>, int> reads;
    for (const InterruptCall& call : calls) {
        // The function number is in AX, so the upper half of EAX is dropped before comparing.
        const uint16_t ax = static_cast<uint16_t>(call.in.eax);
        if (call.vector == kPciBiosInterrupt &&
            (ax == PciBios::READ_CONFIG_BYTE || ax == PciBios::READ_CONFIG_WORD ||
             ax == PciBios::READ_CONFIG_DWORD)) {
            const uint16_t offset = static_cast<uint16_t>(call.in.edi);
            if (offset >= 0x40) {
                // Above the header, reads are expected to be whole dwords; a byte or word read
                // fails here but is still counted.
                EXPECT_EQ(ax, PciBios::READ_CONFIG_DWORD);
                ++reads[{static_cast<uint16_t>(call.in.ebx), offset}];
            }
        }
    }
    return reads;
}

TEST(DetailsListingTest, EachDwordIsReadOnceAndOnlyWithTheBit) {
    // A bridge (walked twice) with PM, a 64-bit MSI, PCI Express v2 and its
    // subsystem; a function without the bit; one whose list loops.
    Function bridge = Bridge(0);
    bridge.Dword(0x40, 0x00035001).Dword(0x50, 0x00807005).Dword(0x70, 0x0142A010)
        .Dword(0xA0, 0x0000000D).Dword(0xA4, 0x24488086);
    // The capability at 40h is there but the status bit is not, so this function, 0008h in BX,
    // must not appear among the reads.
    Function plain = Function().Word(0x06, 0x0000).Dword(0x40, 0x00000001);
    plain.address = "00:01.0";
    // The two capabilities overlap: 44h is the second register of the first one and the first of
    // the other. It still has to be read just once.
    Function loop = Function().Dword(0x40, 0x00004401).Dword(0x44, 0x00004001);
    loop.address = "00:02.0";
    const DetailsRun run = RunDetails({bridge, plain, loop}, "", true);
    // The first number is BX: bus 0, device 2, function 0 is 0010h. Comparing whole maps finds a
    // repeated read, a missing one and one too many alike. The gap between 84h and 9Ch holds
    // registers that the listing does not print.
    const std::map<std::pair<uint16_t, uint16_t>, int> expected = {
        {{0x0000, 0x40}, 1}, {{0x0000, 0x44}, 1},                       // PM
        {{0x0000, 0x50}, 1}, {{0x0000, 0x54}, 1}, {{0x0000, 0x58}, 1},  // MSI, 64-bit
        {{0x0000, 0x5C}, 1},
        {{0x0000, 0x70}, 1}, {{0x0000, 0x74}, 1}, {{0x0000, 0x78}, 1},  // PCI Express
        {{0x0000, 0x7C}, 1}, {{0x0000, 0x80}, 1}, {{0x0000, 0x84}, 1},
        {{0x0000, 0x9C}, 1},
        {{0x0000, 0xA0}, 1}, {{0x0000, 0xA4}, 1},                       // subsystem
        {{0x0010, 0x40}, 1}, {{0x0010, 0x44}, 1}, {{0x0010, 0x48}, 1},  // the loop
    };
    EXPECT_EQ(CapabilityReads(run.calls), expected) << run.listing;
    // The identify listing reads nothing above the header.
    EXPECT_TRUE(CapabilityReads(RunDetails({bridge, plain, loop}, "", true, {"-i"}).calls).empty());
}

// The first letter decides, with either prefix or none, in either case. In the pairs listed here,
// details wins over the other letter whichever comes first.
TEST(DetailsListingTest, TheLetterDSelectsTheListing) {
    const Function function = WithCapability({0x000C0009});
    const std::string details = kFunctionLine + "    [40] 09 Vendor Len=12\r\n";
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-d"}, {"/D"}, {"details"}, {"D"}, {"-d", "-i"}, {"-i", "-d"},
          {"-d", "-t"}, {"-t", "-d"}, {"-d", "-p"}, {"-e", "-D"}}) {
        EXPECT_EQ(RunDetails({function}, "", false, words).listing, details) << words[0];
    }
}

TEST(DetailsListingTest, RoutingBasesAndVendorGoBeforeIt) {
    // Built by hand because RunDetails insists on the details header and on status 0, which the
    // runs below do not all give.
    const std::string text = "bios version=2.10 mechanism=0x01\n" + WithCapability({0x9}).Text();
    for (const auto& [words, header] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"-d", "-v"}, "Bus Dev Func Class      Vendor     VenID"},
             {{"-b", "-d"}, "Bus Dev Func  Class      Base address"}}) {
        // A new machine for each pair, so the output searched belongs to that run alone.
        SimulatedPc pc(MachineFromText(text));
        pc.SetCommandWords(words);
        EXPECT_EQ(pc.Run(), 0);
        EXPECT_NE(pc.Output().find(header), std::string::npos) << words[0] << words[1];
        // This part of the column header belongs to the details listing, so its absence shows that
        // the other report ran instead.
        EXPECT_EQ(pc.Output().find("Vendor | Device"), std::string::npos);
    }
    SimulatedPc pc(MachineFromText(text));
    pc.SetCommandWords({"-d", "-r"});
    EXPECT_EQ(pc.Run(), 128);  // no south bridge: the routing report's status
    EXPECT_EQ(pc.Output().find("Vendor | Device"), std::string::npos);
}

}  // namespace
