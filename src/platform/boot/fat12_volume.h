// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The boot disk's FAT12 file system: its BIOS parameter block, the file
// allocation table and the directories, by the rules of DOS.
#pragma once
#include <stdint.h>

constexpr uint8_t kAttributeReadOnly = 0x01;
constexpr uint8_t kAttributeHidden = 0x02;
constexpr uint8_t kAttributeSystem = 0x04;
constexpr uint8_t kAttributeVolumeLabel = 0x08;
constexpr uint8_t kAttributeDirectory = 0x10;
constexpr uint8_t kAttributeArchive = 0x20;
constexpr uint8_t kDeletedEntry = 0xE5;
// A name whose first character is E5h (a lead byte of Shift-JIS, for one)
// has 05h there in its entry, since E5h marks a deleted entry.
constexpr uint8_t kStoredE5 = 0x05;
constexpr uint16_t kEndOfChain = 0x0FFF;
constexpr uint16_t kBadCluster = 0x0FF7;
constexpr uint16_t kMaxFatBytes = 12 * 512;  // the FAT of 4084 clusters, the most FAT12 has
constexpr uint16_t kMaxClusterBytes = 8 * 512;

struct DirectoryEntry {
    uint8_t name[11];  // blank-padded name and extension, upper case
    uint8_t attributes;
    uint8_t reserved[10];
    uint16_t time;
    uint16_t date;
    uint16_t firstCluster;
    uint32_t size;
} __attribute__((packed));
static_assert(sizeof(DirectoryEntry) == 32, "a FAT directory entry");

// Where a directory entry lies: its sector and its number in the sector.
struct EntryPlace {
    uint32_t sector;
    uint16_t index;
};

struct Volume {
    uint16_t sectorsPerCluster;
    uint16_t fats;
    uint16_t rootEntries;
    uint16_t sectorsPerFat;
    uint32_t fatStart;
    uint32_t rootStart;
    uint32_t rootSectors;
    uint32_t dataStart;
    uint16_t clusterCount;  // data clusters, numbered from 2
    char driveLetter;
};

// Reads the boot sector and the first FAT. False when the disk cannot be
// read or is not FAT12 with 512-byte sectors.
bool MountVolume(uint8_t drive);
const Volume& TheVolume();
// The first FAT as it is on the disk.
uint8_t* VolumeFat();

uint16_t FatEntry(const uint8_t* fat, uint16_t cluster);
void SetFatEntry(uint8_t* fat, uint16_t cluster, uint16_t value);
bool IsDataCluster(uint16_t cluster);
uint32_t ClusterSector(uint16_t cluster);
uint16_t ClusterBytes();

// One sector, read through a one-sector cache; nullptr with the BIOS
// status when it cannot be read.
const uint8_t* CachedSector(uint32_t sector, uint8_t& status);
// After a write: the cached copy no longer holds.
void ForgetCachedSector();

// The 11-byte directory form of an 8.3 name (text, length bytes): false
// unless it is 1 to 8 name characters and an optional dot with 1 to 3
// more, all of them characters that DOS allows in a name. A first
// character E5h is stored as 05h.
bool MakeDirectoryName(const char* text, uint16_t length, uint8_t name[11]);
// Whether the name part of a directory name is one of DOS's devices (CON,
// NUL, PRN, AUX, COM1 to COM4, LPT1 to LPT3, CLOCK$): DOS opens the device
// for such a name, with any extension, and never a file.
bool IsDeviceName(const uint8_t name[11]);

// DOS error codes of the lookups.
constexpr uint8_t kErrorNone = 0x00;
constexpr uint8_t kErrorFileNotFound = 0x02;
constexpr uint8_t kErrorPathNotFound = 0x03;
constexpr uint8_t kErrorAccessDenied = 0x05;
constexpr uint8_t kErrorReadFault = 0x1E;

// The entry of name in a directory (first cluster, 0 for the root).
uint8_t FindEntry(uint16_t directory, const uint8_t name[11], DirectoryEntry& entry, EntryPlace& place);
// A free slot of the root directory (deleted or never used).
uint8_t FindFreeRootSlot(EntryPlace& place);
// A path as DOS takes one: an optional drive ("A:", the boot drive only),
// backslashes or slashes, from the root (the current directory).
uint8_t ResolvePath(const char* path, DirectoryEntry& entry);
