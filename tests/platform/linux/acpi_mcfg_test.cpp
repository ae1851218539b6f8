// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The live machine's MCFG: the window of its segment-0 allocation as a
// machine file can state it, and the file read with bounded memory.
#include "platform/linux/acpi_mcfg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    Bytes trailing = Mcfg({{0xB0000000, 0, 0, 255}});
    trailing.insert(trailing.end(), {0x4D, 0x43, 0x46, 0x47});
    // A length past 4 KB, its allocation and checksum right: more than the
    // program takes for a table.
    Bytes long4k = Mcfg(std::vector<Allocation>(254, Allocation{0xB0000000, 0, 0, 255}));
    // An allocation that lies past the table's length, in bytes after it.
    Bytes pastLength = Mcfg({});
    pastLength.resize(60, 0);
    Put(pastLength, 44, 0xB0000000, 8);
    pastLength[55] = 255;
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
        {"a length past the file's end", shortLength, false, 0, 0, 0},
        {"bytes after the table", trailing, true, 0xB0000000, 0, 255},
        {"a length past 4 KB", long4k, false, 0, 0, 0},
        {"an allocation past the length", pastLength, false, 0, 0, 0},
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

    int error = -1;
    EXPECT_EQ(ReadMcfgTable(good.c_str(), error), table);
    const auto cut = ReadMcfgTable(huge.c_str(), error);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->size(), kLargestMcfgBytes);
    const struct Refused {
        fs::path path;
        int error;
    } refused[] = {{fifo, 0}, {dir, 0}, {dir / "absent", ENOENT}};
    for (const Refused& r : refused) {
        error = -1;
        EXPECT_FALSE(ReadMcfgTable(r.path.c_str(), error).has_value()) << r.path;
        EXPECT_EQ(error, r.error) << r.path;
    }
    fs::remove_all(dir);
}

// The system's table when the firmware is first asked for it: served as it
// is, damaged or not (the program's route then says what is wrong), with
// the window only of a table the program would take; a file that cannot be
// read gives the machine no MCFG, and one line unless there is no file.
TEST(AcpiMcfgTest, TheSystemsTableIsServedAsItIsWithTheWindowOfAGoodOne) {
    const fs::path dir = fs::temp_directory_path() / ("busroll-serve-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const Bytes good = Mcfg({{0xE0000000, 0, 0, 63}});
    Bytes damaged = good;
    damaged[9] ^= 0x20;
    const Bytes truncated(good.begin(), good.begin() + 50);
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct Case {
        const char* what;
        std::optional<Bytes> file;  // none: the path does not exist
        fs::path path;              // instead of a file of the case's own
        bool window;
        const char* note;
    } cases[] = {
        {"a good table", good, {}, true, ""},
        {"a wrong checksum", damaged, {}, false, ""},
        {"a table cut short", truncated, {}, false, ""},
        {"no MCFG", std::nullopt, {}, false, ""},
        {"a FIFO", std::nullopt, fifo, false,
         "busroll: the firmware's MCFG cannot be read: not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path path = c.path.empty() ? dir / "MCFG" : c.path;
        fs::remove(dir / "MCFG");
        if (c.file) {
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(c.file->data()),
                       static_cast<std::streamsize>(c.file->size()));
        }
        MachineModel model;
        testing::internal::CaptureStderr();
        ServeSystemMcfg(path.c_str(), /*root=*/true, /*noteFailure=*/true, model);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.note);
        ASSERT_TRUE(model.mcfg.has_value());
        EXPECT_EQ(model.mcfg->present, c.window);
        EXPECT_EQ(model.ownMcfgTable, c.file.value_or(Bytes()));
        if (c.window) {
            EXPECT_EQ(model.mcfg->base, 0xE0000000u);
            EXPECT_EQ(model.mcfg->endBus, 63);
        }
    }
    MachineModel quiet;
    testing::internal::CaptureStderr();
    ServeSystemMcfg(fifo.c_str(), true, /*noteFailure=*/false, quiet);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    fs::remove_all(dir);
}

}  // namespace
