// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The simulated PC's block writes to real-mode memory: the same bytes as a
// loop of byte writes, where the offset wraps within its segment and where
// the address passes 1 MB (A20 off) included.
#include "platform/sim/real_memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Block {
    const char* what;
    uint16_t segment, offset;
    uint32_t count;
};

constexpr Block kBlocks[] = {
    {"inside one segment", 0x1234, 0x0010, 0x0300},
    {"none", 0x1234, 0x0010, 0},
    {"to the last byte of the segment", 0x2000, 0xFF00, 0x0100},
    {"the offset wrapping to 0", 0x2000, 0xFFF0, 0x0020},
    {"a whole segment and a byte, onto its own start", 0x3000, 0x0000, 0x10001},
    {"past 1 MB to address 0", 0xFFFF, 0x0008, 0x0010},
    {"past 1 MB and the segment's end", 0xFFF0, 0xFFF8, 0x0020},
};

// Every byte of both memories that a block might reach, and a margin.
void ExpectSameAround(const RealMemory& got, const RealMemory& expected, const Block& b) {
    for (const uint16_t segment : {b.segment, uint16_t{0}}) {
        for (uint32_t offset = 0; offset < 0x10000; ++offset) {
            const uint16_t at = static_cast<uint16_t>(offset);
            ASSERT_EQ(got.Read(segment, at), expected.Read(segment, at))
                << b.what << ", " << std::hex << segment << ":" << offset;
        }
    }
}

TEST(RealMemoryTest, FillWritesWhatAByteLoopWrites) {
    for (const Block& b : kBlocks) {
        RealMemory got, expected;
        got.Fill(b.segment, b.offset, 0xA5, b.count);
        for (uint32_t i = 0; i < b.count; ++i) {
            expected.Write(b.segment, static_cast<uint16_t>(b.offset + i), 0xA5);
        }
        ExpectSameAround(got, expected, b);
    }
}

TEST(RealMemoryTest, WriteBlockWritesWhatAByteLoopWrites) {
    for (const Block& b : kBlocks) {
        std::vector<uint8_t> bytes(b.count);
        for (uint32_t i = 0; i < b.count; ++i) {
            bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + 1);  // no two runs alike
        }
        RealMemory got, expected;
        got.WriteBlock(b.segment, b.offset, bytes.data(), b.count);
        for (uint32_t i = 0; i < b.count; ++i) {
            expected.Write(b.segment, static_cast<uint16_t>(b.offset + i), bytes[i]);
        }
        ExpectSameAround(got, expected, b);
    }
}

}  // namespace
