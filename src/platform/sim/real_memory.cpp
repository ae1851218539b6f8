// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The simulated PC's real-mode memory.
#include "platform/sim/real_memory.h"

#include <cstring>

// The low byte comes from the offset itself: 34h at 1000:FFFF and 12h at 1000:0000 read as 1234h.
uint16_t RealMemory::ReadWord(uint16_t segment, uint16_t offset) const {
    return static_cast<uint16_t>(Read(segment, offset) |
                                 Read(segment, static_cast<uint16_t>(offset + 1)) << 8);
}

void RealMemory::WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
    Write(segment, offset, static_cast<uint8_t>(value));
    Write(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

// Four bytes at F000:FFFE make two runs: two bytes at linear FFFFEh, then two at F0000h, where
// offset 0 lies.
void RealMemory::Fill(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count) {
    ForEachRun(segment, offset, count, [&](uint32_t linear, uint32_t, uint32_t length) {
        std::memset(bytes_.get() + linear, value, length);
    });
}

void RealMemory::WriteBlock(uint16_t segment, uint16_t offset, const uint8_t* bytes,
                            uint32_t count) {
    // `done` keeps the source in step with the runs. With a count of 0 no run is made, so `bytes`
    // may be null.
    ForEachRun(segment, offset, count, [&](uint32_t linear, uint32_t done, uint32_t length) {
        std::memcpy(bytes_.get() + linear, bytes + done, length);
    });
}
