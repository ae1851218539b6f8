// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The console, clock and far-memory calls of the loader over host memory.
#include "platform/boot/loader_doubles.h"

#include <string.h>

#include <vector>

#include "platform/boot/bios.h"
#include "platform/boot/console.h"
#include "platform/boot/far_memory.h"

namespace {
// The print calls gather text in one string that TakeConsoleText empties, ReadClock returns the
// pair last given to SetClock, and CopyToFar writes into the vector behind RealMemory. All three
// are globals, so their contents carry over between tests in one process.
std::string console;
uint16_t clockDate = 0;
uint16_t clockTime = 0;
// The highest pair, FFFF:FFFF, is 0xFFFF0 + 0xFFFF = 0x10FFEF, so no segment and offset can index
// past the end.
std::vector<uint8_t> realMemory(0x110000, 0);
}  // namespace

std::string TakeConsoleText() {
    std::string text;
    text.swap(console);
    return text;
}

void SetClock(uint16_t fatDate, uint16_t fatTime) {
    clockDate = fatDate;
    clockTime = fatTime;
}

uint8_t* RealMemory(uint16_t segment, uint16_t offset) {
    return &realMemory[(static_cast<uint32_t>(segment) << 4) + offset];
}

void ConsolePrint(const char* text) {
    console += text;
}

void ConsolePut(uint8_t byte) {
    console += static_cast<char>(byte);
}

void ConsolePrintNumber(uint32_t value) {
    console += std::to_string(value);
}

void ReadClock(uint16_t& fatDate, uint16_t& fatTime) {
    fatDate = clockDate;
    fatTime = clockTime;
}

FarAddress Normalized(uint16_t segment, uint32_t offset) {
    // 1234:0105 gives 0x12445 and so 1244:0005; a linear address from 0x100000 up would lose its
    // top bits in the segment.
    const uint32_t linear = (static_cast<uint32_t>(segment) << 4) + offset;
    return FarAddress{static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 0x0F)};
}

void CopyToFar(FarAddress to, const void* from, uint16_t count) {
    memcpy(RealMemory(to.segment, to.offset), from, count);
}
