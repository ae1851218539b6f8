// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The route to the ECAM window on simulated PCs: the firmware's own tables,
// tables a test lays out in low memory (an RSDP in the EBDA, an XSDT), and
// every way the route can fail, each with its reason.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pci/ecam_window.h"
#include "platform/machine_file/machine_file.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/seam/seam.h"
#include "platform/sim/simulated_pc.h"
#include "run/run_state.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds ACPI tables byte by byte, places them in the simulated PC's memory or its model, and
// checks where FindEcamWindow ends up. The path runs from the RSDP to an RSDT or XSDT, on to the
// MCFG and its segment-0 allocation, and leaves a status and a base in the global ecamWindow.
// CheckFirstDword can then withdraw an open window, and WindowReaches answers for a single
// function. Memory can be written only once a SimulatedPc exists, so layouts run after it is
// built, while model changes that shape the firmware's tables come before.
void Put(Bytes& bytes, size_t at, uint64_t value, unsigned width) {
    if (bytes.size() < at + width) {
        bytes.resize(at + width, 0);
    }
    for (unsigned i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Makes the first `count` bytes add up to 0 modulo 256. The checksum byte is cleared first so that
// its old value does not count: if the others sum to F0h, it becomes 10h. The count is separate
// from the size because an RSDP holds two sums, over 20 and over 36 bytes.
void FixChecksum(Bytes& bytes, size_t checksumAt, size_t count) {
    bytes[checksumAt] = 0;
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    bytes[checksumAt] = static_cast<uint8_t>(-sum);
}

// A system description table: signature, length, checksum, then the body.
Bytes Table(const char* signature, const Bytes& body) {
    Bytes table(36, 0);
    std::memcpy(table.data(), signature, 4);
    table[8] = 1;
    for (uint8_t byte : body) {
        table.push_back(byte);
    }
    // The length is part of the sum, so it goes in before the checksum. A body of 4 bytes gives a
    // length of 40.
    Put(table, 4, table.size(), 4);
    FixChecksum(table, 9, table.size());
    return table;
}

struct Allocation {
    uint64_t base;
    uint16_t segment;
    uint8_t start, end;
};

// Eight reserved bytes, then 16 bytes an allocation. After the 36-byte header the first base is
// therefore at offset 44, and a table with one allocation is 60 bytes long; cases below that patch
// single bytes rely on both numbers.
Bytes Mcfg(const std::vector<Allocation>& allocations) {
    Bytes body(8, 0);
    for (const Allocation& a : allocations) {
        const size_t at = body.size();
        Put(body, at, a.base, 8);
        Put(body, at + 8, a.segment, 2);
        Put(body, at + 10, a.start, 1);
        Put(body, at + 11, a.end, 1);
        Put(body, at + 12, 0, 4);
    }
    return Table("MCFG", body);
}

// An RSDP of `revision` naming an RSDT and, from revision 2 on, an XSDT.
Bytes Rsdp(uint8_t revision, uint32_t rsdt, uint64_t xsdt) {
    Bytes rsdp(revision >= 2 ? 36 : 20, 0);
    std::memcpy(rsdp.data(), "RSD PTR ", 8);
    rsdp[15] = revision;
    Put(rsdp, 16, rsdt, 4);
    // This sum comes before the extended one, which covers all 36 bytes and so includes byte 8;
    // changing byte 8 later would spoil it.
    FixChecksum(rsdp, 8, 20);
    if (revision >= 2) {
        Put(rsdp, 20, 36, 4);
        Put(rsdp, 24, xsdt, 8);
        FixChecksum(rsdp, 32, 36);
    }
    return rsdp;
}

// Splits a linear address into a segment and an offset of 0 to 15: 50013h becomes 5001:0003. The
// segment has 16 bits, so the address must be below 1 MB.
void Place(uint32_t linear, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint32_t at = linear + static_cast<uint32_t>(i);
        WriteRealByte(static_cast<uint16_t>(at >> 4), at & 15, bytes[i]);
    }
}

// Tables of the test's own in conventional memory, which INT 15h reads as
// any other memory: the RSDP in the EBDA (found before the firmware's).
constexpr uint16_t kEbda = 0x9F00;
// The root tables below spell these addresses as little-endian bytes: 00 10 05 00 is kMcfgTable
// and 00 30 05 00 is kOtherMcfg. Moving a constant means changing those bytes too.
constexpr uint32_t kRootTable = 0x50000;
constexpr uint32_t kSecondRoot = 0x52000;
constexpr uint32_t kMcfgTable = 0x51000;
constexpr uint32_t kOtherMcfg = 0x53000;

// The word at 0040:000E holds the segment of the EBDA, low byte first. With 9F00h there, the RSDP
// lands at 9F040h.
void PlaceInEbda(const Bytes& rsdp) {
    WriteRealByte(0x0040, 0x000E, kEbda & 0xFF);
    WriteRealByte(0x0040, 0x000F, kEbda >> 8);
    Place(uint32_t{kEbda} << 4 | 0x40, rsdp);  // on a 16-byte boundary, not the first
}

// The four bytes of the host bridge form the dword 0D578086h that the tests expect at the start of
// the window.
const char kWithMcfg[] = "mcfg base=0xb0000000 start=0 end=63\n00:00.0 host\n00: 86 80 57 0d\n";

// Clears the state of the previous case, lays out the tables and runs the search. The parameter is
// there to require a live PC, since the memory writes go to it. The result is a copy: a later
// CheckFirstDword changes ecamWindow, not the value returned here.
EcamWindow Route(SimulatedPc& pc, const std::function<void()>& layOut = {}) {
    ResetRunState();
    (void)pc;
    if (layOut) {
        layOut();
    }
    FindEcamWindow();
    return ecamWindow;
}

TEST(EcamWindowTest, TheFirmwaresTablesOpenTheWindow) {
    SimulatedPc pc(MachineFromText(kWithMcfg));
    const EcamWindow window = Route(pc);
    EXPECT_EQ(window.status, EcamStatus::Open);
    EXPECT_EQ(window.base, 0xB0000000u);
    EXPECT_EQ(window.startBus, 0);
    EXPECT_EQ(window.endBus, 63);
    CheckFirstDword(0x0000, 0x0D578086);
    EXPECT_EQ(ecamWindow.status, EcamStatus::Open);
    ASSERT_TRUE(CopyFunctionPage(0x0000, 0x1000));
    EXPECT_EQ(BlockDword(0), 0x0D578086u);
    EXPECT_EQ(BlockDword(0x100), 0u);
}

TEST(EcamWindowTest, TablesFoundInTheEbdaAndThroughTheXsdt) {
    const struct Case {
        const char* what;
        std::function<void()> layOut;
        EcamStatus status;
        uint32_t base;
    } cases[] = {
        {"revision 0: the RSDT",
         [] {
             PlaceInEbda(Rsdp(0, kRootTable, 0));
             Place(kRootTable, Table("RSDT", {0x00, 0x10, 0x05, 0x00}));
             Place(kMcfgTable, Mcfg({{0xD0000000, 0, 0, 255}}));
         },
         EcamStatus::Open, 0xD0000000},
        {"revision 2: the XSDT, whose MCFG wins over the RSDT's",
         [] {
             // The two roots lead to MCFGs with different bases, so D0000000h proves that the XSDT
             // was followed and C0000000h would mean the RSDT.
             PlaceInEbda(Rsdp(2, kSecondRoot, kRootTable));
             Place(kRootTable, Table("XSDT", {0x00, 0x10, 0x05, 0, 0, 0, 0, 0}));
             Place(kSecondRoot, Table("RSDT", {0x00, 0x30, 0x05, 0x00}));
             Place(kMcfgTable, Mcfg({{0xD0000000, 0, 0, 255}}));
             Place(kOtherMcfg, Mcfg({{0xC0000000, 0, 0, 255}}));
         },
         EcamStatus::Open, 0xD0000000},
        {"an XSDT at 4 GB or above: the RSDT",
         [] {
             // The low 32 bits equal kRootTable, where this case places nothing; the base
             // C0000000h can come only from the RSDT.
             PlaceInEbda(Rsdp(2, kSecondRoot, 0x100000000ull + kRootTable));
             Place(kSecondRoot, Table("RSDT", {0x00, 0x30, 0x05, 0x00}));
             Place(kOtherMcfg, Mcfg({{0xC0000000, 0, 0, 255}}));
         },
         EcamStatus::Open, 0xC0000000},
        {"other tables and an XSDT entry above 4 GB passed by; the segment-0 allocation taken",
         [] {
             PlaceInEbda(Rsdp(2, 0, kRootTable));
             Place(kRootTable, Table("XSDT", {0x00, 0x30, 0x05, 0, 0, 0, 0, 0,  //
                                               0x00, 0x10, 0x05, 0, 1, 0, 0, 0,  //
                                               0x00, 0x10, 0x05, 0, 0, 0, 0, 0}));
             Place(kOtherMcfg, Table("APIC", {1, 2, 3, 4}));
             // The segment-1 allocation stands first, so taking the first one without looking at
             // its segment would give F0000000h.
             Place(kMcfgTable, Mcfg({{0xF0000000, 1, 0, 255}, {0xD0000000, 0, 8, 9}}));
         },
         EcamStatus::Open, 0xD0000000},
        {"a bad RSDP in the EBDA, a good one in the BIOS area",
         [] {
             Bytes bad = Rsdp(0, kRootTable, 0);
             // Flipped after the checksum was made, so the sum is off by one and the search goes
             // on to the firmware's RSDP with its base B0000000h.
             bad[8] ^= 1;
             PlaceInEbda(bad);
         },
         EcamStatus::Open, 0xB0000000},
        {"the RSDT's checksum",
         [] {
             PlaceInEbda(Rsdp(0, kRootTable, 0));
             Bytes rsdt = Table("RSDT", {0x00, 0x10, 0x05, 0x00});
             rsdt[36] ^= 0x01;
             Place(kRootTable, rsdt);
         },
         EcamStatus::BadRsdt, 0},
        {"the XSDT's signature",
         [] {
             PlaceInEbda(Rsdp(2, 0, kRootTable));
             // Length and checksum are right for this table, which leaves the signature as the
             // only reason to refuse it.
             Place(kRootTable, Table("RSDT", {0x00, 0x10, 0x05, 0x00, 0, 0, 0, 0}));
         },
         EcamStatus::BadXsdt, 0},
        {"an RSDT longer than 4 KB",
         [] {
             PlaceInEbda(Rsdp(0, kRootTable, 0));
             // With the header this is 4132 bytes, over the limit of 4096.
             Place(kRootTable, Table("RSDT", Bytes(4096, 0)));
         },
         EcamStatus::BadRsdt, 0},
        {"an RSDT shorter than its header",
         [] {
             PlaceInEbda(Rsdp(0, kRootTable, 0));
             Bytes rsdt = Table("RSDT", {});
             Put(rsdt, 4, 35, 4);
             // The sum is made to hold, and as byte 35 is 0 it holds over 35 bytes too; only the
             // length can be the reason.
             FixChecksum(rsdt, 9, 36);
             Place(kRootTable, rsdt);
         },
         EcamStatus::BadRsdt, 0},
        {"the MCFG's checksum",
         [] {
             PlaceInEbda(Rsdp(0, kRootTable, 0));
             Place(kRootTable, Table("RSDT", {0x00, 0x10, 0x05, 0x00}));
             Bytes mcfg = Mcfg({{0xD0000000, 0, 0, 255}});
             mcfg[44] ^= 0x10;
             Place(kMcfgTable, mcfg);
         },
         EcamStatus::BadMcfg, 0},
        {"an extended checksum that is wrong makes a bad RSDP",
         [] {
             Bytes rsdp = Rsdp(2, kRootTable, 0);
             // The sum over the first 20 bytes still holds, so this RSDP fails only if the
             // extended checksum is tested.
             rsdp[32] ^= 1;
             PlaceInEbda(rsdp);
             // and the firmware's own, in the BIOS area, wrong too
             for (uint32_t at = 0xE0000; at < 0x100000; at += 16) {
                 // An RSDP starts on a 16-byte boundary, so offset 0 of each paragraph is enough
                 // to look at. Without this step the firmware's own table would open the window,
                 // as in the case of the bad RSDP above.
                 if (ReadRealByte(static_cast<uint16_t>(at >> 4), 0) == 'R' &&
                     ReadRealByte(static_cast<uint16_t>(at >> 4), 1) == 'S') {
                     WriteRealByte(static_cast<uint16_t>(at >> 4), 8,
                                   ReadRealByte(static_cast<uint16_t>(at >> 4), 8) ^ 1);
                 }
             }
         },
         EcamStatus::BadRsdp, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedPc pc(MachineFromText(kWithMcfg));
        const EcamWindow window = Route(pc, c.layOut);
        EXPECT_EQ(window.status, c.status);
        // For a failure the base in the table is only a filler and is not compared.
        if (c.status == EcamStatus::Open) {
            EXPECT_EQ(window.base, c.base);
        }
    }
}

// Each failure of the route on a machine of its own.
TEST(EcamWindowTest, EveryFailureGivesItsReason) {
    const Bytes goodMcfg = Mcfg({{0xB0000000, 0, 0, 63}});
    const struct Case {
        const char* what;
        const char* machine;
        std::function<void(MachineModel&)> change;
        EcamStatus status;
    } cases[] = {
        {"no ACPI at all", kWithMcfg, [](MachineModel& m) { m.acpi = false; }, EcamStatus::NoRsdp},
        {"no MCFG", "mcfg present=no\n", {}, EcamStatus::NoMcfg},
        {"no MCFG by default: a dump of 256 bytes", "00:00.0 x\n00: 86 80\n", {}, EcamStatus::NoMcfg},
        {"an MCFG without segment 0", kWithMcfg,
         [](MachineModel& m) { m.ownMcfgTable = Mcfg({{0xB0000000, 1, 0, 63}}); },
         EcamStatus::NoSegment0},
        {"an MCFG without allocations", kWithMcfg,
         [](MachineModel& m) { m.ownMcfgTable = Mcfg({}); }, EcamStatus::NoSegment0},
        {"a base above 4 GB", kWithMcfg,
         [](MachineModel& m) { m.ownMcfgTable = Mcfg({{0x4000000000ull, 0, 0, 63}}); },
         EcamStatus::Above4Gb},
        {"an MCFG longer than its bytes", kWithMcfg,
         [goodMcfg](MachineModel& m) {
             m.ownMcfgTable = goodMcfg;
             m.ownMcfgTable[4] = 61;  // the checksum no longer holds
         },
         EcamStatus::BadMcfg},
        {"INT 15h AH=87h failing", kWithMcfg, [](MachineModel& m) { m.blockMoveError = 0x01; },
         EcamStatus::MoveFailed},
        {"DOS without memory", "dos memory=fail\nmcfg\n", {}, EcamStatus::NoMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineModel model = MachineFromText(c.machine);
        // The change has to be made before the model is moved into the PC.
        if (c.change) {
            c.change(model);
        }
        SimulatedPc pc(std::move(model));
        EXPECT_EQ(Route(pc).status, c.status);
    }
    SimulatedPc pc(MachineFromText(kWithMcfg));
    // A code other than the 01h used above, to show that moveError carries the one INT 15h gave.
    pc.Model().blockMoveError = 0x02;
    EXPECT_EQ(Route(pc).moveError, 0x02);
}

// The MCFG that the firmware serves names another base than where the
// window is: the first dword read there is not what READ_CONFIG_DWORD gives.
TEST(EcamWindowTest, AWindowWhoseFirstDwordDisagreesIsNotTrusted) {
    MachineModel model = MachineFromText(kWithMcfg);
    // The machine text keeps the window at B0000000h while the table says A0000000h. The tables
    // are sound in themselves, so the route still ends as Open, and only the comparison of the
    // first dword finds the difference.
    model.ownMcfgTable = Mcfg({{0xA0000000, 0, 0, 63}});
    SimulatedPc pc(std::move(model));
    ASSERT_EQ(Route(pc).status, EcamStatus::Open);
    CheckFirstDword(0x0000, 0x0D578086);
    EXPECT_EQ(ecamWindow.status, EcamStatus::Disagrees);
    EXPECT_FALSE(WindowReaches(0x0000));
}

// A function takes 4 KB and a bus 1 MB. From FFF00000h, bus 0 ends exactly at 4 GB, so 00FFh is
// the last function reached and 0100h is the first one past it. The other rows test both edges of
// buses 2 to 3.
TEST(EcamWindowTest, TheWindowReachesItsBusesBelow4Gb) {
    const struct Case {
        const char* machine;
        BusDevFn function;
        bool reaches;
    } cases[] = {
        {"mcfg base=0xb0000000 start=2 end=3\n", 0x0200, true},
        {"mcfg base=0xb0000000 start=2 end=3\n", 0x03FF, true},
        {"mcfg base=0xb0000000 start=2 end=3\n", 0x01FF, false},
        {"mcfg base=0xb0000000 start=2 end=3\n", 0x0400, false},
        {"mcfg base=0xfff00000 start=0 end=255\n", 0x00FF, true},
        {"mcfg base=0xfff00000 start=0 end=255\n", 0x0100, false},  // past 4 GB
    };
    for (const Case& c : cases) {
        SimulatedPc pc(MachineFromText(c.machine));
        ASSERT_EQ(Route(pc).status, EcamStatus::Open) << c.machine;
        EXPECT_EQ(WindowReaches(c.function), c.reaches) << c.machine << std::hex << c.function;
    }
}

}  // namespace
