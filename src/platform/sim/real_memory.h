// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// 1 MB of real-mode memory, addressed by segment and offset. An address
// past 1 MB wraps to 0, as on a PC with the A20 line off.
#pragma once
#include <stdint.h>

#include <cstdlib>
#include <memory>

class RealMemory {
public:
    // Zeroed pages from the system: only the pages that a run touches cost it.
    RealMemory() : bytes_(static_cast<uint8_t*>(std::calloc(kSize, 1))) {
        if (!bytes_) {
            std::abort();
        }
    }

    uint8_t Read(uint16_t segment, uint16_t offset) const {
        return bytes_[Linear(segment, offset)];
    }
    void Write(uint16_t segment, uint16_t offset, uint8_t value) {
        bytes_[Linear(segment, offset)] = value;
    }
    // Words are little-endian; the second byte wraps within the segment.
    uint16_t ReadWord(uint16_t segment, uint16_t offset) const;
    void WriteWord(uint16_t segment, uint16_t offset, uint16_t value);
    // `count` bytes from segment:offset, the offset wrapping within the
    // segment as a byte loop's does: the same bytes as `count` calls of
    // Write, a few memset or memcpy runs long.
    void Fill(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count);
    void WriteBlock(uint16_t segment, uint16_t offset, const uint8_t* bytes, uint32_t count);

private:
    static constexpr uint32_t kSize = 1u << 20;
    static uint32_t Linear(uint16_t segment, uint16_t offset) {
        return ((static_cast<uint32_t>(segment) << 4) + offset) & (kSize - 1);
    }
    // Calls run(linear, done, length) for the contiguous runs that `count`
    // bytes from segment:offset make, `done` bytes coming before each.
    template <typename Run>
    static void ForEachRun(uint16_t segment, uint16_t offset, uint32_t count, Run run);
    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
};

template <typename Run>
void RealMemory::ForEachRun(uint16_t segment, uint16_t offset, uint32_t count, Run run) {
    uint32_t done = 0;
    while (done < count) {
        const uint16_t at = static_cast<uint16_t>(offset + done);
        const uint32_t linear = Linear(segment, at);
        // A run ends where the offset wraps to 0 or the address to 0 (A20 off).
        const uint32_t inSegment = 0x10000u - at;
        const uint32_t inMemory = kSize - linear;
        uint32_t length = count - done;
        length = length < inSegment ? length : inSegment;
        length = length < inMemory ? length : inMemory;
        run(linear, done, length);
        done += length;
    }
}
