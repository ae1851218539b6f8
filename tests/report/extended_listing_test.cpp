// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The extended list of the details listing as docs/capability-listing.md
// writes it down ("The extended list"), run whole on small machine files: a
// PCI Express function with bytes at 100h-FFFh, every extended ID's name
// and version, each decoded capability, the lists that end early, and the
// lines of the route to the ECAM window.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/machine_file/machine_from_text.h"
#include "platform/seam/seam.h"
#include "platform/sim/simulated_pc.h"

namespace {

const std::string kHeader = "Bus Dev Func Class      IDs       Vendor | Device";
// A host bridge 8086:1237 whose one standard capability, at 40h, is a PCI
// Express capability (version 2, an endpoint) with every register zero.
const std::string kFunctionLine = "[0]:[ 0]     HOST BUS   8086:1237\r\n";
const std::string kPciExpressLines =
    "    [40] 10 PCI Express v2 Endpoint Payload=128/128 ReadRequest=128\r\n"
    "            MaxLink=0GT/s,x0 ASPM=none Port=0 Link=0GT/s,x0 Training-\r\n"
    "            Speeds=none\r\n";
const std::string kPciExpressFunction = kFunctionLine + kPciExpressLines;

// One function of a machine file: its 256 bytes and the dwords it gives at
// 100h and above.
struct Function {
    std::string address = "00:00.0";
    uint8_t bytes[256] = {};
    std::map<uint16_t, uint32_t> extended;  // offset: dword

    Function() {
        Word(0x00, 0x8086);
        Word(0x02, 0x1237);
        Word(0x0A, 0x0600);
        Word(0x06, 0x0010);  // Capabilities List
        bytes[0x34] = 0x40;
        Dword(0x40, 0x00020010);  // PCI Express, version 2, an endpoint
    }
    Function& Word(int offset, uint16_t value) {
        bytes[offset] = static_cast<uint8_t>(value);
        bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
        return *this;
    }
    Function& Dword(int offset, uint32_t value) {
        Word(offset, static_cast<uint16_t>(value));
        return Word(offset + 2, static_cast<uint16_t>(value >> 16));
    }
    // Dwords from `offset` on, in the extended space.
    Function& At(uint16_t offset, const std::vector<uint32_t>& dwords) {
        for (size_t i = 0; i < dwords.size(); ++i) {
            extended[static_cast<uint16_t>(offset + 4 * i)] = dwords[i];
        }
        return *this;
    }
    std::string Text() const {
        std::string text = address + " function\n";
        char line[8];
        for (int row = 0; row < 256; row += 16) {
            snprintf(line, sizeof line, "%02x:", row);
            text += line;
            for (int i = row; i < row + 16; ++i) {
                snprintf(line, sizeof line, " %02x", bytes[i]);
                text += line;
            }
            text += "\n";
        }
        for (const auto& [offset, value] : extended) {
            char data[32];
            snprintf(data, sizeof data, "%03x: %02x %02x %02x %02x\n", offset, value & 0xFF,
                     value >> 8 & 0xFF, value >> 16 & 0xFF, value >> 24);
            text += data;
        }
        return text;
    }
};

// An extended capability header: ID, version, next offset.
constexpr uint32_t Header(uint16_t id, uint8_t version, uint16_t next) {
    return static_cast<uint32_t>(next) << 20 | static_cast<uint32_t>(version) << 16 | id;
}

struct ListingRun {
    std::string listing;  // after the column header and the line without names
    std::vector<InterruptCall> calls;
};

// The machine gets an MCFG of the defaults unless the statements say
// otherwise; `change` may alter the model before the run.
ListingRun RunDetails(const std::vector<Function>& functions, const std::string& statements = "mcfg\n",
               const std::function<void(SimulatedPc&)>& change = {}) {
    std::string text = "bios version=2.10 mechanism=0x01\n" + statements;
    for (const Function& function : functions) {
        text += function.Text();
    }
    SimulatedPc pc(MachineFromText(text));
    if (change) {
        change(pc);
    }
    pc.SetCommandWords({"-d"});
    pc.RecordInterrupts();
    EXPECT_EQ(pc.Run(), 0);
    const std::string& out = pc.Output();
    size_t start = out.find(kHeader);
    EXPECT_NE(start, std::string::npos) << out;
    start = out.find("\r\n", start) + 2;
    EXPECT_EQ(out.compare(start, 23, "BUSROLL.IDS not found\r\n"), 0) << out;
    return {out.substr(start + 23), pc.Interrupts()};
}

std::string Listing(const Function& function, const std::string& statements = "mcfg\n") {
    return RunDetails({function}, statements).listing;
}

// The extended lines of a function whose list starts at 100h.
std::string Extended(const std::vector<uint32_t>& dwords) {
    const std::string listing = Listing(Function().At(0x100, dwords));
    EXPECT_EQ(listing.compare(0, kPciExpressFunction.size(), kPciExpressFunction), 0) << listing;
    return listing.substr(kPciExpressFunction.size());
}

TEST(ExtendedListingTest, EveryIdHasItsNameAndVersion) {
    const char* const names[] = {
        "Null", "AER", "VC", "DSN", "PwrBudget", "RCLink", "RCILink", "RCEC", "MFVC", "VC9",
        "RCRB", "VSEC", "CAC", "ACS", "ARI", "ATS", "SR-IOV", "MR-IOV", "Multicast", "PRI", "AMD",
        "ReBAR", "DPA", "TPH", "LTR", "SecPCIe", "PMUX", "PASID", "LNR", "DPC", "L1PMSS", "PTM",
        "M-PCIe", "FRS", "RTR", "DVSEC", "VFReBAR", "DLF", "PL16G", "LMR", "HierID", "NPEM",
        "PL32G", "AltProt", "SFI", "ShadowFn", "DOE", "Device3", "IDE", "PL64G", "FlitLog",
        "FlitPerf", "FlitErrInj",
    };
    std::vector<std::pair<uint16_t, std::string>> ids;
    for (uint16_t id = 0; id < sizeof names / sizeof names[0]; ++id) {
        ids.push_back({id, names[id]});
    }
    ids.push_back({0x0035, "unknown"});
    ids.push_back({0xFFFF, "unknown"});
    // A chain from 100h, 40h apart, each with the next dwords of its fields
    // all zero; the versions run 1 to 15 and round.
    Function function;
    for (size_t i = 0; i < ids.size(); ++i) {
        const uint16_t offset = static_cast<uint16_t>(0x100 + 0x40 * i);
        const uint16_t next = i + 1 < ids.size() ? static_cast<uint16_t>(offset + 0x40) : 0;
        function.At(offset, {Header(ids[i].first, static_cast<uint8_t>(i % 15 + 1), next)});
    }
    const std::string listing = Listing(function).substr(kPciExpressFunction.size());
    size_t at = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        char start[48];
        snprintf(start, sizeof start, "    [%03X] %04X %s v%u", 0x100 + 0x40 * static_cast<unsigned>(i),
                 ids[i].first, ids[i].second.c_str(), static_cast<unsigned>(i % 15 + 1));
        ASSERT_EQ(listing.compare(at, strlen(start), start), 0)
            << ids[i].second << ":\n" << listing.substr(at);
        const char after = listing[at + strlen(start)];
        EXPECT_TRUE(after == ' ' || after == '\r') << ids[i].second;
        do {
            at = listing.find("\r\n", at) + 2;
        } while (listing.compare(at, 12, std::string(12, ' ')) == 0);
    }
    EXPECT_EQ(at, listing.size()) << listing.substr(at);
}

struct FieldCase {
    const char* what;
    std::vector<uint32_t> dwords;  // from 100h
    std::string lines;
};

void ExpectLines(const std::vector<FieldCase>& cases) {
    for (const FieldCase& c : cases) {
        EXPECT_EQ(Extended(c.dwords), c.lines) << c.what;
    }
}

TEST(ExtendedListingTest, AdvancedErrorReporting) {
    ExpectLines({
        {"nothing set", {Header(1, 2, 0), 0, 0, 0, 0, 0, 0},
         "    [100] 0001 AER v2 UESta=none CESta=none FirstErr=00\r\n"},
        // Every named bit and every reserved one (0-3, 6-11, 27-31) set.
        {"every bit set",
         {Header(1, 1, 0), 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0, 0x0000001F},
         "    [100] 0001 AER v1\r\n"
         "            UESta=DLP,SDES,TLP,FCP,CTO,CA,UC,RO,MTLP,ECRC,UR,ACSV,UIE,MCBT,\r\n"
         "            AOEB,TPB,PTEB CESta=RE,BTLP,BDLLP,RRO,RTO,ANFE,CIE,HLO FirstErr=1F\r\n"},
        {"a completion timeout and a bad TLP; the first error 14",
         {Header(1, 2, 0), 0x00004000, 0x00400000, 0x00062030, 0x00000040, 0x00002000, 0x0000000E},
         "    [100] 0001 AER v2 UESta=CTO CESta=BTLP FirstErr=0E\r\n"},
        {"only reserved bits", {Header(1, 2, 0), 0xF8000FCF, 0, 0, 0xFFFF0E3E, 0, 0x000000E0},
         "    [100] 0001 AER v2 UESta=none CESta=none FirstErr=00\r\n"},
    });
}

TEST(ExtendedListingTest, SerialNumberAndVendorSpecific) {
    ExpectLines({
        {"a serial number: the upper dword first",
         {Header(3, 1, 0), 0xFF123456, 0x525400FF},
         "    [100] 0003 DSN v1 Serial=525400FFFF123456\r\n"},
        {"vendor specific: the function's vendor",
         {Header(0x0B, 1, 0), 0x01810ABC},
         "    [100] 000B VSEC v1 Vendor=8086 ID=0ABC Rev=1 Length=24\r\n"},
        {"designated vendor specific",
         {Header(0x23, 1, 0), 0xFFF51E98, 0x00000007},
         "    [100] 0023 DVSEC v1 Vendor=1E98 ID=0007 Rev=5 Length=4095\r\n"},
    });
}

TEST(ExtendedListingTest, AcsAriAndSriov) {
    ExpectLines({
        {"ACS: capabilities and control",
         {Header(0x0D, 1, 0), 0x0015007F},
         "    [100] 000D ACS v1 Cap=V,B,R,C,U,E,T Ctl=V,R,U\r\n"},
        {"ACS: none, the egress vector size ignored", {Header(0x0D, 1, 0), 0xFF80FF80},
         "    [100] 000D ACS v1 Cap=none Ctl=none\r\n"},
        {"ARI", {Header(0x0E, 1, 0), 0x00500403},
         "    [100] 000E ARI v1 NextFn=4 MFVC+ ACS+ Group=5\r\n"},
        {"ARI clear", {Header(0x0E, 1, 0), 0}, "    [100] 000E ARI v1 NextFn=0 MFVC- ACS- Group=0\r\n"},
        // Control VF Enable; 8 initial, 64 total; 7 enabled; offset 128,
        // stride 2; VF Device ID 10CAh.
        {"SR-IOV", {Header(0x10, 1, 0), 0, 0x00000001, 0x00400008, 0x00000007, 0x00020080, 0x10CA0000},
         "    [100] 0010 SR-IOV v1 Enable+ InitialVFs=8 TotalVFs=64 VFs=7 Offset=128\r\n"
         "            Stride=2 VFDevice=10CA\r\n"},
        {"SR-IOV disabled", {Header(0x10, 1, 0), 0, 0, 0, 0, 0, 0},
         "    [100] 0010 SR-IOV v1 Enable- InitialVFs=0 TotalVFs=0 VFs=0 Offset=0\r\n"
         "            Stride=0 VFDevice=0000\r\n"},
    });
}

TEST(ExtendedListingTest, ResizableBar) {
    ExpectLines({
        // One entry: BAR 0, 256 MB now, 1 MB to 256 MB supported.
        {"one entry", {Header(0x15, 1, 0), 0x00001FF0, 0x00000820},
         "    [100] 0015 ReBAR v1 BAR0=256MB/1MB,2MB,4MB,8MB,16MB,32MB,64MB,128MB,256MB\r\n"},
        // Two entries: BAR 2 at 8 GB of 8 and 16 GB, BAR 4 at 1 TB; the count
        // is in the first entry only.
        {"two entries, GB and TB", {Header(0x15, 1, 0), 0x00060000, 0x00000D42, 0x01000000, 0x00001404},
         "    [100] 0015 ReBAR v1 BAR2=8GB/8GB,16GB BAR4=1TB/1TB\r\n"},
        {"a count of 0 still shows the first, and no size", {Header(0x15, 1, 0), 0, 0x00000001},
         "    [100] 0015 ReBAR v1 BAR1=1MB/none\r\n"},
        {"six entries",
         {Header(0x15, 1, 0), 0x10, 0xC0, 0x20, 0x101, 0x40, 0x202, 0x80, 0x303, 0x100, 0x404,
          0x200, 0x505},
         "    [100] 0015 ReBAR v1 BAR0=1MB/1MB BAR1=2MB/2MB BAR2=4MB/4MB BAR3=8MB/8MB\r\n"
         "            BAR4=16MB/16MB BAR5=32MB/32MB\r\n"},
    });
}

TEST(ExtendedListingTest, LtrAndL1PmSubstates) {
    ExpectLines({
        // Snoop 1023 x 32^2 ns; no-snoop 5 x 32^5 ns; a scale of 6 is not allowed.
        {"latencies", {Header(0x18, 1, 0), 0x14050BFF},
         "    [100] 0018 LTR v1 MaxSnoop=1047552ns MaxNoSnoop=167772160ns\r\n"},
        {"a product past 32 bits and a scale past 5", {Header(0x18, 1, 0), 0x18011780},
         "    [100] 0018 LTR v1 MaxSnoop=896*32^5ns MaxNoSnoop=1*32^6ns\r\n"},
        {"zero", {Header(0x18, 1, 0), 0}, "    [100] 0018 LTR v1 MaxSnoop=0ns MaxNoSnoop=0ns\r\n"},
        {"L1 PM substates", {Header(0x1E, 1, 0), 0x0028281F, 0x0000000A},
         "    [100] 001E L1PMSS v1 Supports=PM-L1.2,PM-L1.1,ASPM-L1.2,ASPM-L1.1,L1SS\r\n"
         "            Enabled=PM-L1.1,ASPM-L1.1\r\n"},
        {"L1 PM substates none", {Header(0x1E, 1, 0), 0xFFFFFFE0, 0xFFFFFFF0},
         "    [100] 001E L1PMSS v1 Supports=none Enabled=none\r\n"},
    });
}

TEST(ExtendedListingTest, ListsThatEndEarly) {
    ExpectLines({
        {"an empty list at 100h: no line", {0}, ""},
        {"all ones at 100h", {0xFFFFFFFF}, "    [100] header FFFFFFFF, list ends\r\n"},
        {"a pointer to a header of zeros", {Header(0x0E, 1, 0x108), 0, 0},
         "    [100] 000E ARI v1 NextFn=0 MFVC- ACS- Group=0\r\n"
         "    [108] header 00000000, list ends\r\n"},
        {"a pointer below 100h", {Header(0x0E, 1, 0x0FC), 0},
         "    [100] 000E ARI v1 NextFn=0 MFVC- ACS- Group=0\r\n"
         "    [100] next 0FCh below 100h, list ends\r\n"},
        {"a capability that points at itself", {Header(0x0E, 1, 0x100), 0},
         "    [100] 000E ARI v1 NextFn=0 MFVC- ACS- Group=0\r\n"
         "    [100] next 100h listed before, list ends\r\n"},
        {"a loop of two; bits 1..0 of a pointer masked",
         {Header(0x0E, 1, 0x10B), 0, Header(0x0E, 1, 0x100), 0},
         "    [100] 000E ARI v1 NextFn=0 MFVC- ACS- Group=0\r\n"
         "    [108] 000E ARI v1 NextFn=0 MFVC- ACS- Group=0\r\n"
         "    [108] next 100h listed before, list ends\r\n"},
    });
    // An AER at FF0h needs registers to +18h: the first past the page, the
    // Correctable Error Status at +10h, is at 1000h.
    const std::string listing = Listing(Function().At(0x100, {Header(1, 2, 0xFF0)}).At(0xFF0, {Header(1, 2, 0)}));
    EXPECT_EQ(listing.substr(kPciExpressFunction.size()),
              "    [100] 0001 AER v2 UESta=none CESta=none FirstErr=00\r\n"
              "    [FF0] register 1000h unreadable, list ends\r\n");
}

// The 960 dwords of 100h-FFFh, each a capability pointing to the next: 960
// lines; pointing back once more, the 961st is one listed before.
TEST(ExtendedListingTest, AFullListHoldsNineHundredSixtyCapabilities) {
    for (const bool loop : {false, true}) {
        Function function;
        for (uint16_t offset = 0x100; offset <= 0xFFC; offset += 4) {
            const uint16_t next = offset < 0xFFC ? static_cast<uint16_t>(offset + 4) : loop ? 0x100 : 0;
            function.At(offset, {Header(0x0022, 1, next)});
        }
        const std::string lines = Listing(function).substr(kPciExpressFunction.size());
        size_t count = 0;
        for (size_t at = lines.find("RTR v1"); at != std::string::npos;
             at = lines.find("RTR v1", at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 960u);
        const std::string last = lines.substr(lines.rfind("    ["));
        EXPECT_EQ(last, loop ? "    [FFC] next 100h listed before, list ends\r\n"
                             : "    [FFC] 0022 RTR v1\r\n");
    }
}

TEST(ExtendedListingTest, OnlyPciExpressFunctionsHaveAnExtendedList) {
    Function plain;
    plain.address = "00:01.0";
    plain.Word(0x06, 0x0000);  // no capability list at all
    plain.At(0x100, {Header(3, 1, 0), 1, 2});
    Function vendor;
    vendor.address = "00:02.0";
    vendor.Dword(0x40, 0x000C0009);  // a vendor-specific capability, no PCI Express one
    vendor.At(0x100, {Header(3, 1, 0), 1, 2});
    const ListingRun run = RunDetails({plain, vendor});
    EXPECT_EQ(run.listing,
              "[0]:[ 1]     HOST BUS   8086:1237\r\n"
              "[0]:[ 2]     HOST BUS   8086:1237\r\n"
              "    [40] 09 Vendor specific Length=12\r\n");
}

// The route's one line, each reason on a machine of its own: after the
// header, and the functions as before with no extended list.
TEST(ExtendedListingTest, TheRouteSaysOnceWhyTheExtendedListIsNotRead) {
    using Model = std::function<void(SimulatedPc&)>;
    const auto ownMcfg = [](std::vector<uint8_t> allocation) {
        return [allocation](SimulatedPc& pc) {
            std::vector<uint8_t> table(44, 0);
            table[0] = 'M', table[1] = 'C', table[2] = 'F', table[3] = 'G';
            table.insert(table.end(), allocation.begin(), allocation.end());
            table[4] = static_cast<uint8_t>(table.size());
            uint8_t sum = 0;
            for (uint8_t b : table) {
                sum = static_cast<uint8_t>(sum + b);
            }
            table[9] = static_cast<uint8_t>(-sum);
            pc.Model().ownMcfgTable = table;
        };
    };
    // Segment 1 only; segment 0 above 4 GB; a base where the window is not.
    const std::vector<uint8_t> segment1 = {0, 0, 0, 0xE0, 0, 0, 0, 0, 1, 0, 0, 0xFF, 0, 0, 0, 0};
    const std::vector<uint8_t> above4Gb = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0};
    const std::vector<uint8_t> elsewhere = {0, 0, 0, 0xD0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0};
    const struct Case {
        const char* statements;
        Model change;
        const char* reason;
    } cases[] = {
        {"mcfg present=no\n", {}, "no MCFG"},
        {"mcfg\n", [](SimulatedPc& pc) { pc.Model().acpi = false; }, "no RSDP"},
        {"mcfg\ndos memory=fail\n", {}, "no DOS memory"},
        {"mcfg\n", [](SimulatedPc& pc) { pc.Model().blockMoveError = 0x01; }, "INT 15h AH=87h failed"},
        {"mcfg\n", ownMcfg(segment1), "no segment 0"},
        {"mcfg\n", ownMcfg(above4Gb), "base above 4 GB"},
        {"mcfg\n",
         [](SimulatedPc& pc) { pc.Model().ownMcfgTable = {'M', 'C', 'F', 'G', 44, 0, 0, 0, 1, 0}; },
         "bad MCFG"},
        {"mcfg\n", ownMcfg(elsewhere), "first dword differs"},
    };
    for (const Case& c : cases) {
        const ListingRun run = RunDetails({Function().At(0x100, {Header(3, 1, 0), 1, 2})}, c.statements, c.change);
        EXPECT_EQ(run.listing, "No extended capabilities: " + std::string(c.reason) + "\r\n" +
                                   kPciExpressFunction)
            << c.reason;
    }
}

// The RSDP and the root table laid out by the test in low memory, for the
// reasons that a firmware's own tables do not give.
TEST(ExtendedListingTest, BadTablesOfTheFirmware) {
    const auto tables = [](bool goodRsdp, const char* root) {
        return [goodRsdp, root](SimulatedPc& pc) {
            pc.Model().acpi = false;  // no RSDP of the simulated firmware
            uint8_t rsdp[20] = {'R', 'S', 'D', ' ', 'P', 'T', 'R', ' '};
            rsdp[16] = 0x00, rsdp[17] = 0x00, rsdp[18] = 0x05;  // the table at 50000h
            uint8_t sum = 0;
            for (uint8_t b : rsdp) {
                sum = static_cast<uint8_t>(sum + b);
            }
            rsdp[8] = static_cast<uint8_t>(-sum + (goodRsdp ? 0 : 1));
            WriteRealByte(0x0040, 0x000E, 0x00);
            WriteRealByte(0x0040, 0x000F, 0x9F);  // the EBDA at 9F000h
            for (uint16_t i = 0; i < sizeof rsdp; ++i) {
                WriteRealByte(0x9F00, i, rsdp[i]);
            }
            // A root table whose checksum is wrong.
            const uint8_t table[36] = {static_cast<uint8_t>(root[0]), static_cast<uint8_t>(root[1]),
                                       static_cast<uint8_t>(root[2]), static_cast<uint8_t>(root[3]),
                                       36, 0, 0, 0, 1, 0x55};
            for (uint16_t i = 0; i < sizeof table; ++i) {
                WriteRealByte(0x5000, i, table[i]);
            }
        };
    };
    const struct Case {
        bool goodRsdp;
        const char* reason;
    } cases[] = {
        {false, "bad RSDP"},
        {true, "bad RSDT"},
    };
    for (const Case& c : cases) {
        const ListingRun run = RunDetails({Function()}, "mcfg\n", tables(c.goodRsdp, "RSDT"));
        EXPECT_EQ(run.listing, "No extended capabilities: " + std::string(c.reason) + "\r\n" +
                                   kPciExpressFunction)
            << c.reason;
    }
}

TEST(ExtendedListingTest, AFunctionOnABusOutsideTheWindow) {
    Function second = Function().At(0x100, {Header(3, 1, 0), 1, 2});
    second.address = "01:00.0";
    const ListingRun run = RunDetails({Function().At(0x100, {Header(0x0E, 1, 0), 0}), second},
                               "mcfg base=0xc0000000 start=0 end=0\n");
    EXPECT_EQ(run.listing, kPciExpressFunction +
                               "    [100] 000E ARI v1 NextFn=0 MFVC- ACS- Group=0\r\n"
                               "[1]:[ 0]     HOST BUS   8086:1237\r\n" + kPciExpressLines +
                               "    [100] bus 01h not in the MCFG window\r\n");
}

// What the listing reads: one copy of the whole 4 KB page for each PCI
// Express function the window reaches, from its page and into the block;
// the window's check copies 4 bytes once, before the first function.
TEST(ExtendedListingTest, EachPciExpressPageIsCopiedOnce) {
    Function plain;
    plain.address = "00:01.0";
    plain.Word(0x06, 0x0000);
    Function express;
    express.address = "00:02.0";
    std::string text = "bios version=2.10 mechanism=0x01\nmcfg base=0xb0000000\n";
    for (const Function& function : {Function(), plain, express}) {
        text += function.Text();
    }
    SimulatedPc pc(MachineFromText(text));
    pc.SetCommandWords({"-d"});
    EXPECT_EQ(pc.Run(), 0);
    std::vector<std::pair<uint32_t, uint32_t>> pages;  // source, bytes
    for (const BlockMove& move : pc.BlockMoves()) {
        EXPECT_TRUE(move.done);
        if (move.source >= 0xB0000000 && move.source < 0xC0000000) {
            pages.push_back({move.source, move.bytes});
        }
    }
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0xB0000000, 4}, {0xB0000000, 0x1000}, {0xB0010000, 0x1000}};
    EXPECT_EQ(pages, expected);
}

}  // namespace
