// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The live machine's MCFG: the window of its segment-0 allocation as a
// machine file can state it, and the file read with bounded memory.
#include "platform/linux/acpi_mcfg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Allocation {
    uint64_t base;
    uint16_t segment;
    uint8_t start, end;
};

void Put(Bytes& bytes, size_t at, uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// An MCFG as the PCI Firmware Specification lays it out: the 36-byte
// header, 8 reserved bytes, 16 bytes an allocation; the checksum set.
Bytes Mcfg(const std::vector<Allocation>& allocations) {
    Bytes table(44 + 16 * allocations.size(), 0);
    table[0] = 'M', table[1] = 'C', table[2] = 'F', table[3] = 'G';
    Put(table, 4, table.size(), 4);
    table[8] = 1;
    for (size_t i = 0; i < allocations.size(); ++i) {
        const size_t at = 44 + 16 * i;
        Put(table, at, allocations[i].base, 8);
        Put(table, at + 8, allocations[i].segment, 2);
        table[at + 10] = allocations[i].start;
        table[at + 11] = allocations[i].end;
    }
    uint8_t sum = 0;
    for (uint8_t b : table) {
        sum = static_cast<uint8_t>(sum + b);
    }
    table[9] = static_cast<uint8_t>(-sum);
    return table;
}

TEST(AcpiMcfgTest, TheWindowOfTheFirstSegment0Allocation) {
    Bytes damaged = Mcfg({{0xB0000000, 0, 0, 255}});
    damaged[44] ^= 0x01;
    Bytes shortLength = Mcfg({{0xB0000000, 0, 0, 255}});
    shortLength.pop_back();
    const struct Case {
        const char* what;
        Bytes table;
        bool present;
        uint32_t base;
        uint8_t start, end;
    } cases[] = {
        {"one allocation", Mcfg({{0xB0000000, 0, 0, 255}}), true, 0xB0000000, 0, 255},
        {"segment 1 first, then segment 0",
         Mcfg({{0xC0000000, 1, 0, 255}, {0xE0000000, 0, 2, 9}, {0xD0000000, 0, 0, 1}}), true,
         0xE0000000, 2, 9},
        {"the highest base a machine file takes", Mcfg({{0xFFF00000, 0, 0, 0}}), true, 0xFFF00000,
         0, 0},
        {"no allocation", Mcfg({}), false, 0, 0, 0},
        {"segment 1 only", Mcfg({{0xB0000000, 1, 0, 255}}), false, 0, 0, 0},
        {"a base above 4 GB", Mcfg({{0x400000000ull, 0, 0, 255}}), false, 0, 0, 0},
        {"a base not on a 1 MB boundary", Mcfg({{0xB0080000, 0, 0, 255}}), false, 0, 0, 0},
        {"start past end", Mcfg({{0xB0000000, 0, 9, 2}}), false, 0, 0, 0},
        {"a wrong checksum", damaged, false, 0, 0, 0},
        {"a length that is not the file's", shortLength, false, 0, 0, 0},
        {"shorter than its header", Bytes(20, 0), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const McfgAnswers window = WindowOfMcfg(c.table);
        EXPECT_EQ(window.present, c.present);
        if (c.present) {
            EXPECT_EQ(window.base, c.base);
            EXPECT_EQ(window.startBus, c.start);
            EXPECT_EQ(window.endBus, c.end);
        }
    }
}

TEST(AcpiMcfgTest, TheFileIsReadWholeUpToItsBoundOnlyWhenItIsARegularFile) {
    const fs::path dir = fs::temp_directory_path() / ("busroll-mcfg-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const Bytes table = Mcfg({{0xB0000000, 0, 0, 255}});
    const fs::path good = dir / "MCFG";
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(table.data()),
                                                static_cast<std::streamsize>(table.size()));
    const fs::path huge = dir / "huge";
    std::ofstream(huge, std::ios::binary) << std::string(kLargestMcfgBytes + 100, 'x');
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    EXPECT_EQ(ReadMcfgTable(good.c_str()), table);
    const auto cut = ReadMcfgTable(huge.c_str());
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->size(), kLargestMcfgBytes);
    EXPECT_FALSE(ReadMcfgTable(fifo.c_str()).has_value());
    EXPECT_FALSE(ReadMcfgTable(dir.c_str()).has_value());
    EXPECT_FALSE(ReadMcfgTable((dir / "absent").c_str()).has_value());
    fs::remove_all(dir);
}

}  // namespace
