// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// A test double of the loader's disk (platform/boot/disk.h): sectors of
// an image in memory, with the reads counted and writes refused when the
// disk is write-protected.
#pragma once
#include <stdint.h>

#include <vector>

struct MemoryDisk {
    std::vector<uint8_t> image;
    bool writeProtected = false;
    uint32_t reads = 0;
    uint32_t writes = 0;
};

// The disk behind ReadSector and WriteSector from now on.
MemoryDisk& TheMemoryDisk();
