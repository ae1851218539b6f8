// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// A test double of the loader's disk (platform/boot/disk.h): sectors of
// an image in memory, with the reads counted, writes refused when the disk
// is write-protected, and write errors where a test plants them. A failed
// write leaves its sector as it was.
#pragma once
#include <stdint.h>

#include <utility>
#include <vector>

struct MemoryDisk {
    explicit MemoryDisk(std::vector<uint8_t> bytes = {}) : image(std::move(bytes)) {}

    std::vector<uint8_t> image;
    bool writeProtected = false;
    uint32_t reads = 0;
    uint32_t writes = 0;  // that went through
    // Every write asked for, in order, failed ones too.
    std::vector<uint32_t> writeLog;
    // Planted errors, each answered with failStatus: the write numbered
    // failWrite in writeLog (1 the first; 0 none) fails once; with
    // failFromThere, it and every write after it fail (a disk taken out);
    // every write to failSector fails (a bad sector).
    uint32_t failWrite = 0;
    bool failFromThere = false;
    uint32_t failSector = 0xFFFFFFFF;
    uint8_t failStatus = 0x04;  // INT 13h: sector not found
};

// The disk behind ReadSector and WriteSector from now on.
MemoryDisk& TheMemoryDisk();
