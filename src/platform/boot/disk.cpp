// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// INT 13h reads and writes, one sector at a time. The loader's segment
// starts on a 64 KB boundary and its buffers are 512-byte aligned, so no
// transfer crosses a 64 KB boundary of the floppy controller's DMA.
#include "platform/boot/disk.h"

#include "platform/boot/far_memory.h"
#include "platform/seam/seam.h"

namespace {

// Turns a logical sector number into a one-sector INT 13h call on the drive that OpenDisk
// recorded. OpenDisk has to come first, since its drive, geometry and choice of addressing steer
// the transfers and resets that follow. ReadSector and WriteSector both go through Transfer, which
// repeats TransferOnce and resets the disk after a failure that another try might cure.
constexpr uint8_t kDiskInterrupt = 0x13;
constexpr uint8_t kResetDisk = 0x00;
constexpr uint8_t kReadSectors = 0x02;
constexpr uint8_t kWriteSectors = 0x03;
constexpr uint8_t kCheckExtensions = 0x41;
constexpr uint8_t kExtendedRead = 0x42;
constexpr uint8_t kExtendedWrite = 0x43;
constexpr int kTries = 3;

struct DiskAddressPacket {
    uint8_t size;
    uint8_t reserved;
    uint16_t count;
    uint16_t offset;
    uint16_t segment;
    uint32_t sectorLow;
    uint32_t sectorHigh;
};
static_assert(sizeof(DiskAddressPacket) == 16, "the INT 13h extensions' packet");

struct Disk {
    uint8_t drive;
    uint16_t sectorsPerTrack;
    uint16_t heads;
    bool extended;
};
Disk disk;
// The BIOS gets this as DS:SI, so it must lie in the loader's segment. It is filled anew for each
// try, because the BIOS may change count to the blocks it really moved.
DiskAddressPacket packet;

bool HasExtensions(uint8_t drive) {
    Registers regs;
    SetAh(regs, kCheckExtensions);
    SetBx(regs, 0x55AA);
    SetLow8(regs.edx, drive);
    CallInterrupt(kDiskInterrupt, regs);
    // A BIOS with the extensions turns the signature round to AA55h; bit 0 of CX tells that the
    // packet calls 42h and 43h are among them.
    return !regs.carry && Bx(regs) == 0xAA55 && (Cx(regs) & 0x0001) != 0;
}

void ResetDisk() {
    Registers regs;
    SetAh(regs, kResetDisk);
    SetLow8(regs.edx, disk.drive);
    CallInterrupt(kDiskInterrupt, regs);
}

uint8_t TransferOnce(uint8_t function, uint32_t sector, const void* buffer) {
    Registers regs;
    if (disk.extended) {
        packet = DiskAddressPacket{16, 0, 1, OffsetOf(buffer), LoaderSegment(), sector, 0};
        SetAh(regs, function == kReadSectors ? kExtendedRead : kExtendedWrite);
        SetLow8(regs.edx, disk.drive);
        regs.ds = LoaderSegment();
        SetSi(regs, OffsetOf(&packet));
    } else {
        const uint32_t track = sector / disk.sectorsPerTrack;
        const uint32_t cylinder = track / disk.heads;
        if (cylinder > 1023) {
            return kDiskOutOfRange;
        }
        SetAh(regs, function);
        SetAl(regs, 1);
        SetCh(regs, static_cast<uint8_t>(cylinder));
        // CL holds the sector, counted from 1, in its low six bits and cylinder bits 8 and 9 on
        // top. With 18 sectors and 2 heads, sector 2879 is track 159: cylinder 79, head 1, sector
        // 18.
        SetCl(regs, static_cast<uint8_t>(((cylinder >> 2) & 0xC0) | (sector % disk.sectorsPerTrack + 1)));
        SetDx(regs, static_cast<uint16_t>(((track % disk.heads) << 8) | disk.drive));
        regs.es = LoaderSegment();
        SetBx(regs, OffsetOf(buffer));
    }
    CallInterrupt(kDiskInterrupt, regs);
    // Carry with AH 0 becomes 01h, so that a failed call cannot pass for kDiskOk.
    return regs.carry ? (Ah(regs) == kDiskOk ? 0x01 : Ah(regs)) : kDiskOk;
}

uint8_t Transfer(uint8_t function, uint32_t sector, const void* buffer) {
    uint8_t status = kDiskOk;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        status = TransferOnce(function, sector, buffer);
        // A write-protected disk stays so: no point in trying again.
        if (status == kDiskOk || status == kDiskWriteProtected || status == kDiskOutOfRange) {
            return status;
        }
        ResetDisk();
    }
    return status;
}

}  // namespace

void OpenDisk(uint8_t drive, uint16_t sectorsPerTrack, uint16_t heads) {
    disk = Disk{drive, sectorsPerTrack, heads, false};
    if (drive >= 0x80) {
        disk.extended = HasExtensions(drive);
    }
}

uint8_t BootDrive() {
    return disk.drive;
}

uint8_t ReadSector(uint32_t sector, void* buffer) {
    return Transfer(kReadSectors, sector, buffer);
}

uint8_t WriteSector(uint32_t sector, const void* buffer) {
    return Transfer(kWriteSectors, sector, buffer);
}
