// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The loader's read side of DOS's file handles on floppy images made here:
// reads that ask for more than is left, that cross clusters or go back to
// an earlier one, and files whose chain is shorter than their size (the
// read gives what the chain holds, then nothing).
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/boot/fat12_volume.h"
#include "platform/boot/file_handles.h"
#include "platform/boot/floppy_image.h"
#include "platform/boot/loader_doubles.h"
#include "platform/boot/memory_disk.h"

namespace {

constexpr uint16_t kBufferSegment = 0x3000;
constexpr uint32_t kNoSeek = 0xFFFFFFFF;

// DATA.BIN: 1800 bytes on clusters 2, 3, 4, 5 (the last one part full);
// SHORT.BIN: 2000 bytes by its entry, on a chain of two clusters, 6 and 7.
// Every byte of the data clusters differs from its neighbours.
FloppyImage ImageToRead() {
    FloppyImage image;
    image.Entry(kRootSector, 0, "DATA    BIN", kAttributeArchive, 2, 1800);
    image.Chain({2, 3, 4, 5});
    image.Entry(kRootSector, 1, "SHORT   BIN", kAttributeArchive, 6, 2000);
    image.Chain({6, 7});
    for (uint32_t i = 0; i < 6 * 512; ++i) {
        image.bytes[kDataSector * 512 + i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    return image;
}

// One read, after a seek from the start unless seekTo is kNoSeek: it
// must give `got` bytes, those of the file at the pointer.
struct ReadStep {
    uint32_t seekTo;
    uint16_t count;
    uint16_t got;
};

struct ReadCase {
    const char* what;
    const char* path;
    std::vector<ReadStep> steps;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.what;
}

class FileReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(FileReadTest, ReadsWhatTheFileHoldsAndNoMore) {
    const ReadCase& c = GetParam();
    const FloppyImage image = ImageToRead();
    TheMemoryDisk() = MemoryDisk{image.bytes};
    ASSERT_TRUE(MountVolume(0x00));
    CloseAllDiskFiles();
    uint16_t handle = 0;
    ASSERT_EQ(OpenDiskFile(c.path, 0, handle), kErrorNone) << c.what;
    DirectoryEntry entry{};
    ASSERT_EQ(ResolvePath(c.path, entry), kErrorNone);
    // The file's bytes as its chain holds them, cut at its size.
    std::string held;
    for (uint16_t cluster : ChainOf(image.bytes, 0, entry.firstCluster)) {
        held.append(reinterpret_cast<const char*>(&image.bytes[FloppyImage::ClusterSector(cluster) * 512]), 512);
    }
    held.resize(std::min<size_t>(held.size(), entry.size));
    uint32_t pointer = 0;
    for (size_t step = 0; step < c.steps.size(); ++step) {
        const ReadStep& read = c.steps[step];
        if (read.seekTo != kNoSeek) {
            ASSERT_EQ(SeekDiskFile(handle, 0, static_cast<int32_t>(read.seekTo), pointer), kErrorNone);
            ASSERT_EQ(pointer, read.seekTo);
        }
        memset(RealMemory(kBufferSegment, 0), 0xEE, 0x10000);
        uint16_t count = read.count;
        EXPECT_EQ(ReadDiskFile(handle, kBufferSegment, 0, count), kErrorNone) << c.what << ", read " << step;
        ASSERT_EQ(count, read.got) << c.what << ", read " << step;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(RealMemory(kBufferSegment, 0)), count),
                  pointer <= held.size() ? held.substr(pointer, count) : std::string())
            << c.what << ", read " << step;
        // Nothing past what was read is touched.
        EXPECT_EQ(*RealMemory(kBufferSegment, count), 0xEE) << c.what << ", read " << step;
        pointer += count;
        uint32_t now = 0;
        ASSERT_EQ(SeekDiskFile(handle, 1, 0, now), kErrorNone);
        EXPECT_EQ(now, pointer) << c.what << ", read " << step;
    }
    EXPECT_EQ(CloseDiskFile(handle), kErrorNone);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, FileReadTest,
    testing::Values(
        ReadCase{"more than the file holds", "DATA.BIN", {{kNoSeek, 4000, 1800}, {kNoSeek, 10, 0}}},
        ReadCase{"more than is left after a seek", "DATA.BIN", {{1700, 200, 100}, {kNoSeek, 10, 0}}},
        ReadCase{"the last byte", "DATA.BIN", {{1799, 1, 1}, {kNoSeek, 1, 0}}},
        ReadCase{"pieces that cross clusters", "DATA.BIN",
                 {{kNoSeek, 300, 300}, {kNoSeek, 300, 300}, {kNoSeek, 300, 300}, {kNoSeek, 300, 300},
                  {kNoSeek, 300, 300}, {kNoSeek, 300, 300}, {kNoSeek, 300, 0}}},
        ReadCase{"a seek back to an earlier cluster", "DATA.BIN",
                 {{1600, 100, 100}, {10, 600, 600}, {kNoSeek, 1500, 1190}}},
        ReadCase{"a seek past the end", "DATA.BIN", {{5000, 10, 0}, {1000, 10, 10}}},
        ReadCase{"a chain shorter than the size, read at once", "SHORT.BIN",
                 {{kNoSeek, 4000, 1024}, {kNoSeek, 100, 0}}},
        ReadCase{"a chain shorter than the size, read in pieces", "SHORT.BIN",
                 {{kNoSeek, 1000, 1000}, {kNoSeek, 1000, 24}, {kNoSeek, 1000, 0}}},
        ReadCase{"a chain shorter than the size, from past its end", "SHORT.BIN",
                 {{1500, 100, 0}, {1000, 100, 24}}}));

}  // namespace
