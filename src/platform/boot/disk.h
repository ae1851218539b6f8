// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The boot disk's 512-byte sectors through INT 13h, by logical block number.
#pragma once
#include <stdint.h>

constexpr uint16_t kSectorBytes = 512;
// INT 13h status codes that the loader tells apart.
constexpr uint8_t kDiskOk = 0x00;
constexpr uint8_t kDiskWriteProtected = 0x03;
constexpr uint8_t kDiskOutOfRange = 0xFF;  // ours: a sector past the geometry

// A floppy (drive below 80h) is read by cylinder, head and sector with the
// geometry of its BIOS parameter block; a hard disk (a USB stick booted as
// one) through the INT 13h extensions when the BIOS has them.
void OpenDisk(uint8_t drive, uint16_t sectorsPerTrack, uint16_t heads);
uint8_t BootDrive();
// Each gives the BIOS's status: kDiskOk or the error of the last of three
// tries. The buffer must lie in the loader's segment, 512-byte aligned.
uint8_t ReadSector(uint32_t sector, void* buffer);
uint8_t WriteSector(uint32_t sector, const void* buffer);
