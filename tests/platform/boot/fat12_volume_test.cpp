// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The loader's FAT12 reader on small images made here: the BIOS parameter
// block it accepts, 8.3 names, paths as DOS takes them, the FAT's 12-bit
// entries, and a directory whose chain loops (read a bounded number of
// sectors, not forever).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "platform/boot/disk.h"
#include "platform/boot/fat12_volume.h"
#include "platform/boot/floppy_image.h"
#include "platform/boot/memory_disk.h"

namespace {

// README.TXT in the root; BIN\ (cluster 3) with BUSROLL.COM (clusters 4, 5).
FloppyImage PackageLikeImage() {
    FloppyImage image;
    // The label has the program's name without its extension, so that looking up "BUSROLL" in the
    // root shows whether label entries are skipped.
    image.Entry(kRootSector, 0, "BUSROLL    ", kAttributeVolumeLabel, 0, 0);
    image.Entry(kRootSector, 1, "README  TXT", kAttributeArchive, 2, 10);
    image.Entry(kRootSector, 2, "BIN        ", kAttributeDirectory, 3, 0);
    // README.TXT and BIN take one cluster each, so both chains end at once.
    image.Fat(2, 0xFFF);
    image.Fat(3, 0xFFF);
    image.Entry(FloppyImage::ClusterSector(3), 0, ".          ", kAttributeDirectory, 3, 0);
    // Cluster 0 in ".." stands for the root directory, which has no cluster number of its own.
    image.Entry(FloppyImage::ClusterSector(3), 1, "..         ", kAttributeDirectory, 0, 0);
    // 700 bytes need two clusters of 512, hence the chain 4, 5. The zeroed slot after this entry
    // ends the directory.
    image.Entry(FloppyImage::ClusterSector(3), 2, "BUSROLL COM", kAttributeArchive, 4, 700);
    image.Fat(4, 5);
    image.Fat(5, 0xFFF);
    return image;
}

// The disk is one object shared by all tests, so each test that mounts installs its own image
// first. The tests finish their changes to the image before this call and mount after it, since
// mounting reads the boot sector.
void UseImage(const FloppyImage& image) {
    TheMemoryDisk() = MemoryDisk{image.bytes};
}

// The 0 in the failing rows is a filler: firstCluster is compared only when the expected error is
// kErrorNone.
struct PathCase {
    const char* path;
    uint8_t error;
    uint16_t firstCluster;  // of the entry found
};

class ResolvePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(ResolvePathTest, FindsPathsAsDosDoes) {
    UseImage(PackageLikeImage());
    ASSERT_TRUE(MountVolume(0x00));
    DirectoryEntry entry{};
    const PathCase& c = GetParam();
    EXPECT_EQ(ResolvePath(c.path, entry), c.error) << c.path;
    if (c.error == kErrorNone) {
        EXPECT_EQ(entry.firstCluster, c.firstCluster) << c.path;
    }
}

// Letter case, either slash, a doubled backslash and a leading A: make no difference to what is
// found. A missing last part gives kErrorFileNotFound, while a missing or unusable part before it
// gives kErrorPathNotFound. A name that is not valid 8.3 counts as a missing file.
INSTANTIATE_TEST_SUITE_P(
    Paths, ResolvePathTest,
    testing::Values(PathCase{"README.TXT", kErrorNone, 2}, PathCase{"\\readme.txt", kErrorNone, 2},
                    PathCase{"A:\\README.TXT", kErrorNone, 2}, PathCase{"a:readme.txt", kErrorNone, 2},
                    PathCase{"A:\\BIN\\BUSROLL.COM", kErrorNone, 4},
                    PathCase{"/bin/busroll.com", kErrorNone, 4},
                    PathCase{"\\BIN\\\\BUSROLL.COM", kErrorNone, 4},
                    // Another drive, a missing file, a missing folder, a file as a folder.
                    PathCase{"C:\\README.TXT", kErrorPathNotFound, 0},
                    PathCase{"\\NOSUCH.TXT", kErrorFileNotFound, 0},
                    PathCase{"\\BIN\\NOSUCH.COM", kErrorFileNotFound, 0},
                    PathCase{"\\NOSUCH\\README.TXT", kErrorPathNotFound, 0},
                    PathCase{"\\README.TXT\\X", kErrorPathNotFound, 0},
                    // A folder is no file to open; the volume label is no entry.
                    PathCase{"\\BIN", kErrorAccessDenied, 0}, PathCase{"BUSROLL", kErrorFileNotFound, 0},
                    PathCase{"\\BAD*NAME.TXT", kErrorFileNotFound, 0}));

// name11 is the form a directory entry stores: 8 characters of name and 3 of extension, padded
// with blanks and without the dot.
struct NameCase {
    const char* text;
    const char* name11;  // nullptr: not an 8.3 name
};

class DirectoryNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(DirectoryNameTest, MakesTheDirectoryFormOf83Names) {
    const NameCase& c = GetParam();
    uint8_t name[11];
    const bool made = MakeDirectoryName(c.text, static_cast<uint16_t>(strlen(c.text)), name);
    EXPECT_EQ(made, c.name11 != nullptr) << c.text;
    // The second test matters when a bad name is wrongly accepted: name11 is then null and must
    // not reach the string comparison.
    if (made && c.name11 != nullptr) {
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 11), c.name11) << c.text;
    }
}

// Lower-case letters become capitals, while the bytes 81h and 40h pass unchanged. A dot needs
// something on both sides, so "A" is a name but "A." and ".TXT" are not.
INSTANTIATE_TEST_SUITE_P(
    Names, DirectoryNameTest,
    testing::Values(NameCase{"pc.txt", "PC      TXT"}, NameCase{"A", "A          "},
                    NameCase{"ABCDEFGH.XYZ", "ABCDEFGHXYZ"}, NameCase{"{~}-_.$$$", "{~}-_   $$$"},
                    NameCase{"\x81\x40.TXT", "\x81\x40      TXT"}, NameCase{"ABCDEFGHI", nullptr},
                    NameCase{"A.BCDE", nullptr}, NameCase{".TXT", nullptr}, NameCase{"A.", nullptr},
                    NameCase{"A.B.C", nullptr}, NameCase{"A*B", nullptr}, NameCase{"A B", nullptr},
                    NameCase{"A\\B", nullptr}, NameCase{"", nullptr}));

TEST(Fat12VolumeTest, ReadsAndWritesTwelveBitEntriesWithoutTouchingTheirNeighbours) {
    uint8_t fat[12] = {};
    SetFatEntry(fat, 4, 0xABC);
    SetFatEntry(fat, 5, 0x123);
    SetFatEntry(fat, 6, 0xFFF);
    // Clusters 4 and 5 share the three bytes at 6: BC, 3A, 12.
    EXPECT_EQ(fat[6], 0xBC);
    EXPECT_EQ(fat[7], 0x3A);
    EXPECT_EQ(fat[8], 0x12);
    EXPECT_EQ(FatEntry(fat, 4), 0xABC);
    EXPECT_EQ(FatEntry(fat, 5), 0x123);
    EXPECT_EQ(FatEntry(fat, 6), 0xFFF);
    // Byte 7 holds the top digit of entry 4 (A) in its low half and the last digit of entry 5 (3)
    // in its high half, so clearing entry 5 must keep the low half.
    SetFatEntry(fat, 5, 0);
    EXPECT_EQ(FatEntry(fat, 4), 0xABC);
    EXPECT_EQ(FatEntry(fat, 6), 0xFFF);
}

TEST(Fat12VolumeTest, GivesUpOnADirectoryWhoseChainLoopsAfterAtMostEveryCluster) {
    FloppyImage image = PackageLikeImage();
    image.Fat(3, 3);  // BIN's cluster leads to itself
    // Fills all 16 entries of the sector (512 / 32), BUSROLL.COM's included. No free entry ends
    // the directory and no name matches, so only the limit on clusters can stop the walk.
    for (int index = 0; index < 16; ++index) {
        image.Entry(FloppyImage::ClusterSector(3), index, "OTHER   COM", kAttributeArchive, 0, 0);
    }
    UseImage(image);
    ASSERT_TRUE(MountVolume(0x00));
    // Reset after mounting, so that only the path search's reads are counted.
    TheMemoryDisk().reads = 0;
    DirectoryEntry entry{};
    EXPECT_EQ(ResolvePath("\\BIN\\BUSROLL.COM", entry), kErrorFileNotFound);
    // The walk stops after as many clusters as the disk has (2847), each
    // of one sector, read through the cache.
    EXPECT_LE(TheMemoryDisk().reads, 2847u + 2u);
}

TEST(Fat12VolumeTest, MountsTheBootDriveAsDosLettersIt) {
    UseImage(PackageLikeImage());
    ASSERT_TRUE(MountVolume(0x00));
    EXPECT_EQ(TheVolume().driveLetter, 'A');
    // 2880 sectors less 1 reserved, 18 of FATs and 14 of root directory leave 2847 clusters of one
    // sector.
    EXPECT_EQ(TheVolume().clusterCount, 2847);
    EXPECT_EQ(TheVolume().dataStart, kDataSector);
    // The same image gets another letter, so the letter follows from the BIOS drive number: 80h is
    // the first hard disk.
    ASSERT_TRUE(MountVolume(0x80));
    EXPECT_EQ(TheVolume().driveLetter, 'C');
}

struct ParameterCase {
    const char* what;
    size_t offset;
    int size;  // 1 or 2 bytes
    uint16_t value;
};

class ParameterBlockTest : public testing::TestWithParam<ParameterCase> {};

// Each row spoils one field of a boot sector that otherwise mounts, so a refusal can be traced to
// that field.
TEST_P(ParameterBlockTest, RefusesWhatIsNoFat12DiskOf512ByteSectors) {
    FloppyImage image = PackageLikeImage();
    const ParameterCase& c = GetParam();
    // One-byte fields have other fields right after them: a word written at 13 would also change
    // the reserved sector count at 14.
    if (c.size == 1) {
        image.bytes[c.offset] = static_cast<uint8_t>(c.value);
    } else {
        image.Word(c.offset, c.value);
    }
    UseImage(image);
    EXPECT_FALSE(MountVolume(0x00)) << c.what;
}

// Some limits worked out: 225 root entries take 7200 bytes, not a multiple of 512. 30 sectors are
// fewer than the 33 before the data. A FAT of 1 sector holds 341 entries for over 2800 clusters. A
// sector number has 6 bits in a BIOS disk call, so 63 is the highest.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ParameterBlockTest,
    testing::Values(ParameterCase{"1024-byte sectors", 11, 2, 1024},
                    ParameterCase{"3 sectors per cluster", 13, 1, 3},
                    ParameterCase{"no reserved sector", 14, 2, 0}, ParameterCase{"no FAT", 16, 1, 0},
                    ParameterCase{"three FATs", 16, 1, 3}, ParameterCase{"no root entries", 17, 2, 0},
                    ParameterCase{"root entries not whole sectors", 17, 2, 225},
                    ParameterCase{"a disk smaller than its FATs and root", 19, 2, 30},
                    ParameterCase{"FATs of 0 sectors", 22, 1, 0},
                    ParameterCase{"a FAT too small for the clusters", 22, 2, 1},
                    ParameterCase{"a FAT larger than FAT12 needs", 22, 2, 13},
                    ParameterCase{"0 sectors per track", 24, 2, 0}, ParameterCase{"64 sectors per track", 24, 2, 64},
                    ParameterCase{"0 heads", 26, 2, 0}));

TEST(Fat12VolumeTest, RefusesADiskOfMoreClustersThanFat12Has) {
    FloppyImage image = PackageLikeImage();
    image.Word(19, 0);  // the 32-bit count instead: 40000 sectors
    // 40000 is 9C40h, stored low byte first; the upper two bytes of the count are already 0.
    image.bytes[32] = 0x40;
    image.bytes[33] = 0x9C;
    // 12 sectors hold 4096 entries of 12 bits (6144 bytes), while the disk has nearly 40000
    // clusters.
    image.Word(22, 12);
    // The image gets its full stated size, so that the refusal does not come from a read past its
    // end.
    image.bytes.resize(40000 * 512);
    UseImage(image);
    EXPECT_FALSE(MountVolume(0x00));
}

TEST(Fat12VolumeTest, FailsToMountADiskThatCannotBeRead) {
    FloppyImage image = PackageLikeImage();
    // Sectors 0 to 4 remain, while the first FAT takes sectors 1 to 9. The parameter block is
    // still valid, so the mount has to fail on reading and not on checking.
    image.bytes.resize(512 * 5);  // the boot sector, then not the FAT's last sectors
    UseImage(image);
    EXPECT_FALSE(MountVolume(0x00));
}

}  // namespace
