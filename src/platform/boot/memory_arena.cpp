// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The blocks in use, sorted by segment; a new block takes the first gap
// that is large enough, as DOS's first-fit strategy (the default) does.
// DOS keeps a memory control block of one paragraph before each block;
// the programs never look at it, so none is kept here.
#include "platform/boot/memory_arena.h"

namespace {

constexpr int kMaxBlocks = 16;

struct Block {
    uint16_t segment;
    uint16_t paragraphs;
};

Block blocks[kMaxBlocks];
int blockCount = 0;
uint16_t arenaStart = 0;
uint16_t arenaEnd = 0;

uint16_t EndOf(const Block& block) {
    return static_cast<uint16_t>(block.segment + block.paragraphs);
}

int IndexOf(uint16_t segment) {
    for (int i = 0; i < blockCount; ++i) {
        if (blocks[i].segment == segment) {
            return i;
        }
    }
    return -1;
}

}  // namespace

void ResetArena(uint16_t first, uint16_t end) {
    arenaStart = first;
    arenaEnd = end;
    blockCount = 0;
}

bool AllocateBlock(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
    largest = 0;
    uint16_t gapStart = arenaStart;
    for (int i = 0; i <= blockCount; ++i) {
        const uint16_t gapEnd = i < blockCount ? blocks[i].segment : arenaEnd;
        const uint16_t gap = static_cast<uint16_t>(gapEnd - gapStart);
        if (gap >= paragraphs && paragraphs != 0 && blockCount < kMaxBlocks) {
            for (int j = blockCount; j > i; --j) {
                blocks[j] = blocks[j - 1];
            }
            blocks[i] = Block{gapStart, paragraphs};
            ++blockCount;
            segment = gapStart;
            return true;
        }
        if (gap > largest) {
            largest = gap;
        }
        if (i < blockCount) {
            gapStart = EndOf(blocks[i]);
        }
    }
    if (blockCount == kMaxBlocks) {
        largest = 0;
    }
    return false;
}

bool FreeBlock(uint16_t segment) {
    const int index = IndexOf(segment);
    if (index < 0) {
        return false;
    }
    for (int j = index; j + 1 < blockCount; ++j) {
        blocks[j] = blocks[j + 1];
    }
    --blockCount;
    return true;
}

bool ResizeBlock(uint16_t segment, uint16_t paragraphs, uint16_t& most) {
    const int index = IndexOf(segment);
    if (index < 0) {
        most = 0;
        return false;
    }
    const uint16_t limit = index + 1 < blockCount ? blocks[index + 1].segment : arenaEnd;
    most = static_cast<uint16_t>(limit - segment);
    if (paragraphs > most) {
        return false;
    }
    blocks[index].paragraphs = paragraphs;
    return true;
}
