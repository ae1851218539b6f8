// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The loader's "> NAME" writer on floppy images made here: a new file and
// a replaced one as DOS lays them out (first-fit clusters, both FATs, the
// entry dated by the clock); old chains that run into a free cluster,
// into another file's clusters or into themselves; a write that fails at
// any point of the save; names that DOS stores or refuses in its own way;
// several saves in one session.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/boot/fat12_volume.h"
#include "platform/boot/floppy_image.h"
#include "platform/boot/loader_doubles.h"
#include "platform/boot/memory_disk.h"
#include "platform/boot/output_file.h"

namespace {

// 2024-03-05 14:37:42 in the FAT's format (seconds in units of two).
constexpr uint16_t kDate = ((2024 - 1980) << 9) | (3 << 5) | 5;
constexpr uint16_t kTime = (14 << 11) | (37 << 5) | (42 / 2);

// KEEP.TXT (clusters 2, 3), the folder BIN (cluster 4) with BIN\TOOL.COM
// (5, 6), OTHER.TXT (20, 21, 22); each cluster filled with a byte of its
// own. Clusters 7 to 19 and from 23 on are free.
FloppyImage ImageWithFiles() {
    FloppyImage image;
    image.Entry(kRootSector, 0, "KEEP    TXT", kAttributeArchive, 2, 1000);
    image.Chain({2, 3});
    image.Entry(kRootSector, 1, "BIN        ", kAttributeDirectory, 4, 0);
    image.Chain({4});
    image.Entry(FloppyImage::ClusterSector(4), 0, ".          ", kAttributeDirectory, 4, 0);
    image.Entry(FloppyImage::ClusterSector(4), 1, "..         ", kAttributeDirectory, 0, 0);
    image.Entry(FloppyImage::ClusterSector(4), 2, "TOOL    COM", kAttributeArchive, 5, 1024);
    image.Chain({5, 6});
    image.Entry(kRootSector, 2, "OTHER   TXT", kAttributeArchive, 20, 1500);
    image.Chain({20, 21, 22});
    for (uint16_t cluster : {2, 3, 5, 6, 20, 21, 22}) {
        image.Fill(cluster, static_cast<uint8_t>(0xA0 + cluster));
    }
    return image;
}

// The clusters of the other files and the folder of ImageWithFiles.
const std::vector<uint16_t> kOtherFilesClusters = {2, 3, 4, 5, 6, 20, 21, 22};

// OLD.TXT, root entry 3, on the given chain (its clusters filled).
FloppyImage ImageWithOld(const std::vector<uint16_t>& chain, uint32_t size) {
    FloppyImage image = ImageWithFiles();
    image.Entry(kRootSector, 3, "OLD     TXT", kAttributeArchive, chain.front(), size);
    image.Chain(chain);
    for (uint16_t cluster : chain) {
        image.Fill(cluster, 0x4F);
    }
    return image;
}

std::string Pattern(size_t count, uint8_t seed) {
    std::string data;
    for (size_t i = 0; i < count; ++i) {
        data += static_cast<char>(seed + i * 7 + i / 251);
    }
    return data;
}

void UseImage(const FloppyImage& image) {
    TheMemoryDisk() = MemoryDisk{image.bytes};
    SetClock(kDate, kTime);
}

// One save as the prompt makes it (the disk mounted afresh, then the
// name, the program's bytes, the end): what it printed.
std::string Save(const char* name, const std::string& data) {
    TakeConsoleText();
    if (!MountVolume(0x00)) {
        return "(no volume)";
    }
    if (BeginOutputFile(name, static_cast<uint16_t>(strlen(name)))) {
        for (char byte : data) {
            OutputFileByte(static_cast<uint8_t>(byte));
        }
        FinishOutputFile();
    }
    return TakeConsoleText();
}

const std::vector<uint8_t>& Disk() {
    return TheMemoryDisk().image;
}

std::string Saved(const char* shown, size_t bytes) {
    return std::string("Saved ") + shown + ": " + std::to_string(bytes) + " bytes\r\n";
}

bool FatsEqual(const std::vector<uint8_t>& image) {
    return memcmp(&image[512], &image[512 + kFatSectors * 512], kFatSectors * 512) == 0;
}

// The sectors that differ between two images, less those of the clusters
// that were free in `before` (a save may write free clusters).
std::set<uint32_t> ChangedBesidesFreeClusters(const std::vector<uint8_t>& before,
                                              const std::vector<uint8_t>& after) {
    std::set<uint32_t> changed;
    for (uint32_t sector = 0; sector < before.size() / 512; ++sector) {
        if (memcmp(&before[sector * 512], &after[sector * 512], 512) == 0) {
            continue;
        }
        const bool freeCluster = sector >= kDataSector &&
                                 FatEntryOf(before, 0, static_cast<uint16_t>(sector - kDataSector + 2)) == 0;
        if (!freeCluster) {
            changed.insert(sector);
        }
    }
    return changed;
}

// The other files' clusters hold the same FAT entries (in both FATs) and
// the same bytes as before.
void ExpectOtherFilesKept(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                          const std::string& what) {
    for (uint16_t cluster : kOtherFilesClusters) {
        for (int copy = 0; copy < 2; ++copy) {
            EXPECT_EQ(FatEntryOf(after, copy, cluster), FatEntryOf(before, copy, cluster))
                << what << ": cluster " << cluster << ", FAT " << copy + 1;
        }
        const size_t at = FloppyImage::ClusterSector(cluster) * 512;
        EXPECT_EQ(memcmp(&before[at], &after[at], 512), 0) << what << ": the bytes of cluster " << cluster;
    }
}

// The file of a root entry is held by the first FAT: its chain has as many
// clusters as its size needs and ends with an end mark, and reads back as
// `data`.
void ExpectFileHeld(const std::vector<uint8_t>& image, const char* stored11, const std::string& data,
                    const std::string& what) {
    const std::vector<uint8_t> entry = RootEntryOf(image, stored11);
    ASSERT_FALSE(entry.empty()) << what << ": no entry";
    ASSERT_EQ(EntrySize(entry), data.size()) << what;
    const std::vector<uint16_t> chain = ChainOf(image, 0, EntryCluster(entry));
    ASSERT_EQ(chain.size(), (data.size() + 511) / 512) << what;
    if (!chain.empty()) {
        EXPECT_GE(FatEntryOf(image, 0, chain.back()), 0xFF8) << what << ": the chain's end";
    }
    EXPECT_EQ(FileBytesOf(image, stored11), data) << what;
}

TEST(OutputFileTest, SavesANewFileInTheFirstFreeClustersDatedByTheClock) {
    UseImage(ImageWithFiles());
    const std::vector<uint8_t> before = Disk();
    const std::string data = Pattern(1300, 1);
    EXPECT_EQ(Save("out.txt", data), Saved("OUT.TXT", 1300));
    const std::vector<uint8_t> entry = RootEntryOf(Disk(), "OUT     TXT");
    ASSERT_FALSE(entry.empty());
    EXPECT_EQ(entry[11], kAttributeArchive);
    EXPECT_EQ(entry[22] | entry[23] << 8, kTime);
    EXPECT_EQ(entry[24] | entry[25] << 8, kDate);
    EXPECT_EQ(ChainOf(Disk(), 0, EntryCluster(entry)), (std::vector<uint16_t>{7, 8, 9}));
    ExpectFileHeld(Disk(), "OUT     TXT", data, "OUT.TXT");
    EXPECT_TRUE(FatsEqual(Disk()));
    ExpectOtherFilesKept(before, Disk(), "a new file");
    // The entry went into the first free slot of the root.
    EXPECT_EQ(memcmp(&Disk()[kRootSector * 512 + 3 * 32], "OUT     TXT", 11), 0);
}

TEST(OutputFileTest, ReplacesAFileAndGivesItsClustersBack) {
    UseImage(ImageWithOld({7, 8}, 1024));
    const std::vector<uint8_t> before = Disk();
    const std::string data = Pattern(1500, 2);
    EXPECT_EQ(Save("OLD.TXT", data), Saved("OLD.TXT", 1500));
    ExpectFileHeld(Disk(), "OLD     TXT", data, "OLD.TXT");
    EXPECT_EQ(ChainOf(Disk(), 0, EntryCluster(RootEntryOf(Disk(), "OLD     TXT"))),
              (std::vector<uint16_t>{9, 10, 11}));
    EXPECT_EQ(FatEntryOf(Disk(), 0, 7), 0);
    EXPECT_EQ(FatEntryOf(Disk(), 0, 8), 0);
    EXPECT_EQ(FreeClusters(Disk()), FreeClusters(before) + 2 - 3);
    EXPECT_TRUE(FatsEqual(Disk()));
    ExpectOtherFilesKept(before, Disk(), "a replace");
}

// An old chain damaged in one way: the replace must leave every other
// file's clusters alone, give back the old file's own clusters and hold
// the new file.
struct DamagedChainCase {
    const char* what;
    std::function<FloppyImage()> image;
    std::vector<uint16_t> ownClusters;  // the old file's alone: free afterwards
    bool crossLinked;                   // the line about another file's clusters follows
};

void PrintTo(const DamagedChainCase& c, std::ostream* out) {
    *out << c.what;
}

class DamagedOldChainTest : public testing::TestWithParam<DamagedChainCase> {};

TEST_P(DamagedOldChainTest, FreesOnlyTheOldFilesOwnClusters) {
    const DamagedChainCase& c = GetParam();
    UseImage(c.image());
    const std::vector<uint8_t> before = Disk();
    const std::string data = Pattern(1700, 3);  // four clusters
    std::string expected = Saved("OLD.TXT", data.size());
    if (c.crossLinked) {
        expected += "OLD.TXT: the old file's clusters ran into another file's, which keeps them\r\n";
    }
    EXPECT_EQ(Save("OLD.TXT", data), expected) << c.what;
    ExpectFileHeld(Disk(), "OLD     TXT", data, c.what);
    ExpectOtherFilesKept(before, Disk(), c.what);
    for (uint16_t cluster : c.ownClusters) {
        EXPECT_EQ(FatEntryOf(Disk(), 0, cluster), 0) << c.what << ": cluster " << cluster << " not given back";
    }
    const std::vector<uint16_t> chain = ChainOf(Disk(), 0, EntryCluster(RootEntryOf(Disk(), "OLD     TXT")));
    EXPECT_EQ(FreeClusters(Disk()), FreeClusters(before) + c.ownClusters.size() - chain.size()) << c.what;
    EXPECT_TRUE(FatsEqual(Disk())) << c.what;
}

FloppyImage OldRunningInto(std::vector<uint16_t> chain, uint16_t into) {
    FloppyImage image = ImageWithOld(chain, 2048);
    image.Fat(chain.back(), into);
    return image;
}

INSTANTIATE_TEST_SUITE_P(
    Chains, DamagedOldChainTest,
    testing::Values(
        // As an interrupted DOS write leaves it: 7 leads to 9, which the FAT
        // marks free, and which the new file takes with 8, 10 and 11.
        DamagedChainCase{"a free cluster", [] { return OldRunningInto({7}, 9); }, {7}, false},
        DamagedChainCase{"a free cluster past the end of the new file",
                         [] { return OldRunningInto({7, 8}, 30); }, {7, 8}, false},
        DamagedChainCase{"another file's first cluster", [] { return OldRunningInto({7, 8}, 20); }, {7, 8},
                         true},
        DamagedChainCase{"the middle of another file", [] { return OldRunningInto({7, 8}, 21); }, {7, 8},
                         true},
        DamagedChainCase{"a file in a folder", [] { return OldRunningInto({7}, 6); }, {7}, true},
        DamagedChainCase{"a folder's cluster", [] { return OldRunningInto({7, 8}, 4); }, {7, 8}, true},
        DamagedChainCase{"its own first cluster (a loop)", [] { return OldRunningInto({7, 8, 9}, 7); },
                         {7, 8, 9}, false},
        DamagedChainCase{"the first cluster of another entry, from its start",
                         [] {
                             FloppyImage image = ImageWithFiles();
                             image.Entry(kRootSector, 3, "OLD     TXT", kAttributeArchive, 21, 1024);
                             return image;
                         },
                         {}, true}));

// A save of OLD.TXT (old chain 400, 401, whose FAT entries lie in the
// FAT's second sector; the new file's in its first), with a write error
// planted at each write that the save makes, in turn.
struct FailureCase {
    const char* what;
    void (*plant)(MemoryDisk& disk, uint32_t write, const std::vector<uint32_t>& cleanLog);
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.what;
}

class FailedWriteTest : public testing::TestWithParam<FailureCase> {};

FloppyImage ImageForFailures() {
    return ImageWithOld({400, 401}, 700);
}

std::vector<uint32_t> CleanSaveLog(const std::string& data) {
    UseImage(ImageForFailures());
    EXPECT_EQ(Save("OLD.TXT", data), Saved("OLD.TXT", data.size()));
    return TheMemoryDisk().writeLog;
}

TEST_P(FailedWriteTest, LeavesTheDiskAsItWasButForFreeClusters) {
    const FailureCase& c = GetParam();
    const std::string data = Pattern(1200, 4);
    const std::vector<uint32_t> cleanLog = CleanSaveLog(data);
    ASSERT_FALSE(cleanLog.empty());
    for (uint32_t write = 1; write <= cleanLog.size(); ++write) {
        UseImage(ImageForFailures());
        const std::vector<uint8_t> before = Disk();
        c.plant(TheMemoryDisk(), write, cleanLog);
        const std::string shown = std::string(c.what) + ", write " + std::to_string(write) + " of sector " +
                                  std::to_string(cleanLog[write - 1]);
        EXPECT_EQ(Save("OLD.TXT", data), "OLD.TXT not saved: disk error, BIOS status 04h\r\n") << shown;
        EXPECT_EQ(ChangedBesidesFreeClusters(before, Disk()), std::set<uint32_t>{}) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedWriteTest,
    testing::Values(FailureCase{"a write that fails once",
                                [](MemoryDisk& disk, uint32_t write, const std::vector<uint32_t>&) {
                                    disk.failWrite = write;
                                }},
                    FailureCase{"a sector that takes no write",
                                [](MemoryDisk& disk, uint32_t write, const std::vector<uint32_t>& log) {
                                    disk.failSector = log[write - 1];
                                }}));

// The disk fails every write from some point on (taken out, or the PC
// switched off): whatever the root entry then names, both FATs hold it, it
// reads as the old file or the new one, and no other file changed.
TEST(OutputFileTest, ADiskThatStopsTakingWritesKeepsEitherFileWhole) {
    const std::string data = Pattern(1200, 5);
    const std::vector<uint32_t> cleanLog = CleanSaveLog(data);
    const std::string oldData(700, '\x4F');
    for (uint32_t write = 1; write <= cleanLog.size(); ++write) {
        UseImage(ImageForFailures());
        const std::vector<uint8_t> before = Disk();
        TheMemoryDisk().failWrite = write;
        TheMemoryDisk().failFromThere = true;
        const std::string shown = "writes from " + std::to_string(write) + " on";
        const std::string printed = Save("OLD.TXT", data);
        EXPECT_EQ(printed.rfind("OLD.TXT not saved: disk error, BIOS status 04h\r\n", 0), 0u)
            << shown << ": " << printed;
        const std::vector<uint8_t> entry = RootEntryOf(Disk(), "OLD     TXT");
        ASSERT_FALSE(entry.empty()) << shown;
        const std::string& held = EntrySize(entry) == oldData.size() ? oldData : data;
        ExpectFileHeld(Disk(), "OLD     TXT", held, shown);
        EXPECT_EQ(ChainOf(Disk(), 1, EntryCluster(entry)), ChainOf(Disk(), 0, EntryCluster(entry))) << shown;
        ExpectOtherFilesKept(before, Disk(), shown);
    }
}

TEST(OutputFileTest, StoresANameThatBeginsWithE5hAs05hAndFindsItAgain) {
    UseImage(ImageWithFiles());
    const std::string first = Pattern(600, 6);
    const std::string second = Pattern(100, 7);
    EXPECT_EQ(Save("\xE5X.TXT", first), Saved("\xE5X.TXT", 600));
    ExpectFileHeld(Disk(), "\x05X      TXT", first, "the first save");
    const size_t freeAfterFirst = FreeClusters(Disk());
    // The second save finds the entry and replaces it.
    EXPECT_EQ(Save("\xE5x.txt", second), Saved("\xE5X.TXT", 100));
    ExpectFileHeld(Disk(), "\x05X      TXT", second, "the second save");
    EXPECT_EQ(FreeClusters(Disk()), freeAfterFirst + 1);
    DirectoryEntry entry{};
    EXPECT_EQ(ResolvePath("\\\xE5X.TXT", entry), kErrorNone);
    EXPECT_EQ(entry.size, 100u);
}

struct DeviceNameCase {
    const char* name;
    bool device;
};

void PrintTo(const DeviceNameCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceNameTest : public testing::TestWithParam<DeviceNameCase> {};

TEST_P(DeviceNameTest, RefusesTheNamesOfDosDevicesWithOrWithoutAnExtension) {
    const DeviceNameCase& c = GetParam();
    UseImage(ImageWithFiles());
    const std::string printed = Save(c.name, "data");
    if (c.device) {
        std::string shown = c.name;
        for (char& ch : shown) {
            ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        }
        const std::string device = shown.substr(0, shown.find('.'));
        EXPECT_EQ(printed, "Bad file name: \"" + shown + "\" (" + device +
                               " is the name of a DOS device); nothing saved\r\n");
        EXPECT_TRUE(TheMemoryDisk().writeLog.empty()) << c.name;
    } else {
        EXPECT_EQ(printed.rfind("Saved ", 0), 0u) << c.name << ": " << printed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceNameTest,
    testing::Values(DeviceNameCase{"CON", true}, DeviceNameCase{"con.txt", true}, DeviceNameCase{"NUL", true},
                    DeviceNameCase{"nul.dat", true}, DeviceNameCase{"PRN", true}, DeviceNameCase{"AUX.X", true},
                    DeviceNameCase{"COM1", true}, DeviceNameCase{"com4.log", true}, DeviceNameCase{"LPT1", true},
                    DeviceNameCase{"LPT3.TXT", true}, DeviceNameCase{"CLOCK$", true},
                    DeviceNameCase{"clock$.sys", true},
                    // Near them, and files.
                    DeviceNameCase{"COM5", false}, DeviceNameCase{"LPT4", false}, DeviceNameCase{"COM", false},
                    DeviceNameCase{"CONS", false}, DeviceNameCase{"CO", false}, DeviceNameCase{"CLOCK", false},
                    DeviceNameCase{"NULL.TXT", false}, DeviceNameCase{"TXT.CON", false},
                    DeviceNameCase{"AUX1", false}));

TEST(OutputFileTest, KeepsEveryFileRightOverSeveralSavesInOneSession) {
    UseImage(ImageWithFiles());
    const std::vector<uint8_t> start = Disk();
    const std::string a1 = Pattern(900, 8), a2 = Pattern(2100, 9), b = Pattern(1100, 10), a3 = Pattern(300, 11);
    EXPECT_EQ(Save("A.TXT", a1), Saved("A.TXT", a1.size()));
    EXPECT_EQ(Save("A.TXT", a2), Saved("A.TXT", a2.size()));
    EXPECT_EQ(Save("B.TXT", b), Saved("B.TXT", b.size()));
    ExpectFileHeld(Disk(), "A       TXT", a2, "A.TXT after its replace");
    ExpectFileHeld(Disk(), "B       TXT", b, "B.TXT after the replace of A.TXT");
    EXPECT_EQ(Save("A.TXT", a3), Saved("A.TXT", a3.size()));
    ExpectFileHeld(Disk(), "A       TXT", a3, "A.TXT replaced again");
    ExpectFileHeld(Disk(), "B       TXT", b, "B.TXT after the second replace");
    EXPECT_EQ(FreeClusters(Disk()), FreeClusters(start) - 1 - 3);
    EXPECT_TRUE(FatsEqual(Disk()));
    ExpectOtherFilesKept(start, Disk(), "four saves");
}

}  // namespace
