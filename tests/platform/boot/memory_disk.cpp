// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The loader's disk calls over MemoryDisk.
#include "platform/boot/memory_disk.h"

#include <string.h>

#include "platform/boot/disk.h"

namespace {
// Sector reads and writes work on the image of one global MemoryDisk, which tests replace or
// adjust through TheMemoryDisk. A write is logged first, then checked for write protection, a
// planted error and the image's end; only one that passes all three changes the image and counts
// in writes.
MemoryDisk disk;
uint8_t drive = 0;

bool PlantedFailure(uint32_t sector) {
    // WriteSector logs the sector before it calls this, so the log's size is the current write's
    // own number, 1 for the first.
    const uint32_t number = static_cast<uint32_t>(disk.writeLog.size());
    if (sector == disk.failSector) {
        return true;
    }
    if (disk.failWrite == 0) {
        return false;
    }
    return number == disk.failWrite || (disk.failFromThere && number > disk.failWrite);
}
}  // namespace

MemoryDisk& TheMemoryDisk() {
    return disk;
}

void OpenDisk(uint8_t bootDrive, uint16_t, uint16_t) {
    drive = bootDrive;
}

uint8_t BootDrive() {
    return drive;
}

uint8_t ReadSector(uint32_t sector, void* buffer) {
    // Counted before the range check, so refused reads are included.
    ++disk.reads;
    if ((sector + 1) * static_cast<uint64_t>(kSectorBytes) > disk.image.size()) {
        return kDiskOutOfRange;
    }
    memcpy(buffer, disk.image.data() + sector * kSectorBytes, kSectorBytes);
    return kDiskOk;
}

uint8_t WriteSector(uint32_t sector, const void* buffer) {
    disk.writeLog.push_back(sector);
    if (disk.writeProtected) {
        return kDiskWriteProtected;
    }
    if (PlantedFailure(sector)) {
        return disk.failStatus;
    }
    if ((sector + 1) * static_cast<uint64_t>(kSectorBytes) > disk.image.size()) {
        return kDiskOutOfRange;
    }
    ++disk.writes;
    memcpy(disk.image.data() + sector * kSectorBytes, buffer, kSectorBytes);
    return kDiskOk;
}
