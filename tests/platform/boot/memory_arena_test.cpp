// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// DOS's allocate, free and resize as the loader answers them: first fit,
// the largest block on failure, a resize up to the next block.
#include <gtest/gtest.h>

#include "platform/boot/memory_arena.h"

namespace {

constexpr uint16_t kStart = 0x2000;
constexpr uint16_t kEnd = 0x9FC0;

TEST(MemoryArenaTest, TakesTheFirstGapLargeEnoughAndGivesTheLargestOnFailure) {
    ResetArena(kStart, kEnd);
    uint16_t a, b, c, largest;
    ASSERT_TRUE(AllocateBlock(0x10, a, largest));
    ASSERT_TRUE(AllocateBlock(0x100, b, largest));
    ASSERT_TRUE(AllocateBlock(0x10, c, largest));
    EXPECT_EQ(a, kStart);
    EXPECT_EQ(b, kStart + 0x10);
    EXPECT_EQ(c, kStart + 0x110);
    ASSERT_TRUE(FreeBlock(b));
    uint16_t d;
    // 80h paragraphs fit the freed gap of 100h: first fit puts them there.
    ASSERT_TRUE(AllocateBlock(0x80, d, largest));
    EXPECT_EQ(d, b);
    uint16_t none;
    EXPECT_FALSE(AllocateBlock(0xFFFF, none, largest));
    EXPECT_EQ(largest, kEnd - (kStart + 0x120));
    // Exactly the largest block succeeds.
    EXPECT_TRUE(AllocateBlock(largest, none, largest));
    EXPECT_EQ(none, kStart + 0x120);
    EXPECT_FALSE(AllocateBlock(0x81, none, largest));
    EXPECT_EQ(largest, 0x80);  // the rest of the first gap
}

TEST(MemoryArenaTest, ResizesUpToTheNextBlockOrTheTop) {
    ResetArena(kStart, kEnd);
    uint16_t program, block, largest, most;
    ASSERT_TRUE(AllocateBlock(0x7000, program, largest));
    ASSERT_TRUE(ResizeBlock(program, 0x1000, most));
    ASSERT_TRUE(AllocateBlock(0x100, block, largest));
    EXPECT_EQ(block, kStart + 0x1000);
    EXPECT_FALSE(ResizeBlock(program, 0x1001, most));
    EXPECT_EQ(most, 0x1000);
    EXPECT_TRUE(ResizeBlock(block, kEnd - block, most));
    EXPECT_FALSE(ResizeBlock(block, kEnd - block + 1, most));
    EXPECT_EQ(most, kEnd - block);
}

TEST(MemoryArenaTest, RefusesWhatIsNoBlock) {
    ResetArena(kStart, kEnd);
    uint16_t block, largest, most;
    ASSERT_TRUE(AllocateBlock(0x10, block, largest));
    EXPECT_FALSE(FreeBlock(block + 1));
    EXPECT_FALSE(ResizeBlock(block + 1, 1, most));
    EXPECT_EQ(most, 0);
    EXPECT_TRUE(FreeBlock(block));
    EXPECT_FALSE(FreeBlock(block));
    // An allocation of nothing gives no block.
    EXPECT_FALSE(AllocateBlock(0, block, largest));
}

TEST(MemoryArenaTest, KeepsSixteenBlocksAtMost) {
    ResetArena(kStart, kEnd);
    uint16_t block, largest;
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(AllocateBlock(1, block, largest)) << i;
    }
    EXPECT_FALSE(AllocateBlock(1, block, largest));
    EXPECT_EQ(largest, 0);
}

}  // namespace
