// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// FAT12 by the rules of DOS. Every walk of a cluster chain is bounded by
// the volume's cluster count, so a FAT with a loop cannot hold the loader.
#include "platform/boot/fat12_volume.h"

#include "platform/boot/disk.h"

namespace {

// Reads a FAT12 disk's layout, keeps its allocation table in memory and finds files by path.
// MountVolume must succeed before the rest is used: it fills volume from the boot sector and loads
// the table that cluster walks follow. Directory sectors pass through a cache of one sector, which
// WalkDirectory scans slot by slot for both name searches and free slots. ResolvePath turns each
// part of a path into an 11-byte name and looks it up in the directory found by the part before.
Volume volume;
// Aligned to 512 bytes, as ReadSector asks of its buffers; MountVolume reads straight into it, one
// sector after another.
alignas(512) uint8_t fat[kMaxFatBytes];
alignas(512) uint8_t sectorCache[kSectorBytes];
uint32_t cachedSector = 0xFFFFFFFF;

uint16_t Word(const uint8_t* bytes, uint16_t offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t Dword(const uint8_t* bytes, uint16_t offset) {
    return Word(bytes, offset) | static_cast<uint32_t>(Word(bytes, offset + 2)) << 16;
}

bool PowerOfTwoUpTo8(uint16_t value) {
    return value == 1 || value == 2 || value == 4 || value == 8;
}

// The BIOS parameter block of a FAT12 disk with 512-byte sectors.
bool ReadParameterBlock(const uint8_t* boot, uint16_t& sectorsPerTrack, uint16_t& heads) {
    const uint16_t bytesPerSector = Word(boot, 0x0B);
    // The fields are stored before they are checked, so after a false return volume may hold
    // values of a disk that was refused.
    volume.sectorsPerCluster = boot[0x0D];
    const uint16_t reserved = Word(boot, 0x0E);
    volume.fats = boot[0x10];
    volume.rootEntries = Word(boot, 0x11);
    uint32_t totalSectors = Word(boot, 0x13);
    // A zero in the 16-bit count means that the total is in the 32-bit field at 20h.
    if (totalSectors == 0) {
        totalSectors = Dword(boot, 0x20);
    }
    volume.sectorsPerFat = Word(boot, 0x16);
    sectorsPerTrack = Word(boot, 0x18);
    heads = Word(boot, 0x1A);
    // These bounds guard later arithmetic: the FAT must fit the fat array, 16 root entries of 32
    // bytes fill a sector, and INT 13h has six bits for a sector number, hence 63. Zero sectors
    // per track or heads would make TransferOnce divide by zero.
    if (bytesPerSector != kSectorBytes || !PowerOfTwoUpTo8(volume.sectorsPerCluster) ||
        reserved == 0 || volume.fats < 1 || volume.fats > 2 || volume.rootEntries == 0 ||
        volume.rootEntries % 16 != 0 || volume.sectorsPerFat == 0 ||
        volume.sectorsPerFat * kSectorBytes > kMaxFatBytes || sectorsPerTrack == 0 ||
        sectorsPerTrack > 63 || heads == 0 || heads > 255) {
        return false;
    }
    volume.fatStart = reserved;
    volume.rootStart = volume.fatStart + static_cast<uint32_t>(volume.fats) * volume.sectorsPerFat;
    volume.rootSectors = volume.rootEntries / 16;
    volume.dataStart = volume.rootStart + volume.rootSectors;
    if (totalSectors <= volume.dataStart) {
        return false;
    }
    // For a 1.44 MB floppy: 1 reserved sector and 2 FATs of 9 put the root at 19, its 224 entries
    // take 14 sectors, data starts at 33, and 2880 - 33 leaves 2847 clusters of one sector. Their
    // table needs 2849 * 3 / 2 = 4273 bytes of the 4608 in 9 sectors.
    const uint32_t clusters = (totalSectors - volume.dataStart) / volume.sectorsPerCluster;
    // FAT12 has fewer than 4085 clusters, and its FAT must hold them all.
    if (clusters == 0 || clusters >= 4085 ||
        (clusters + 2) * 3 / 2 > static_cast<uint32_t>(volume.sectorsPerFat) * kSectorBytes) {
        return false;
    }
    volume.clusterCount = static_cast<uint16_t>(clusters);
    return true;
}

bool AllowedInName(uint8_t c) {
    if (c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    for (const char* allowed = "!#$%&'()-@^_`{}~"; *allowed != '\0'; ++allowed) {
        if (c == static_cast<uint8_t>(*allowed)) {
            return true;
        }
    }
    return false;
}

uint8_t UpperCase(uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// Calls visit(entry, place) on each used slot of a directory and stops
// when it returns true (result kErrorNone) or at the end mark (not found).
// free(place) is called on the free slots, also until it returns true.
template <typename Visit, typename Free>
uint8_t WalkDirectory(uint16_t directory, Visit visit, Free free) {
    uint16_t cluster = directory;
    uint32_t sectorInDirectory = 0;
    uint16_t clustersWalked = 0;
    for (;;) {
        uint32_t sector;
        // Directory 0 stands for the root, which has a fixed run of sectors; other values are the
        // first cluster of a subdirectory, followed through the FAT.
        if (directory == 0) {
            if (sectorInDirectory >= volume.rootSectors) {
                return kErrorFileNotFound;
            }
            sector = volume.rootStart + sectorInDirectory;
        } else {
            // End marks and bad-cluster marks lie above the data clusters, so this one test ends
            // the chain and also keeps FatEntry from being asked about a cluster outside the
            // table.
            if (!IsDataCluster(cluster) || clustersWalked > volume.clusterCount) {
                return kErrorFileNotFound;
            }
            sector = ClusterSector(cluster) + sectorInDirectory;
        }
        uint8_t status;
        const uint8_t* data = CachedSector(sector, status);
        if (data == nullptr) {
            return kErrorReadFault;
        }
        for (uint16_t index = 0; index < kSectorBytes / 32; ++index) {
            // entry points into the sector cache, so a visitor must copy what it wants to keep
            // before another sector is read.
            const DirectoryEntry& entry = *reinterpret_cast<const DirectoryEntry*>(data + index * 32);
            const EntryPlace place{sector, index};
            // A first byte of 0 marks a slot never used, with nothing behind it. It is offered to
            // free before the walk ends there, so a new entry can take it.
            if (entry.name[0] == 0x00 || entry.name[0] == kDeletedEntry) {
                if (free(place)) {
                    return kErrorNone;
                }
                if (entry.name[0] == 0x00) {
                    return kErrorFileNotFound;
                }
                continue;
            }
            if (visit(entry, place)) {
                return kErrorNone;
            }
        }
        ++sectorInDirectory;
        if (directory != 0 && sectorInDirectory == volume.sectorsPerCluster) {
            sectorInDirectory = 0;
            cluster = FatEntry(fat, cluster);
            ++clustersWalked;
        }
    }
}

bool SameName(const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < 11; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool MountVolume(uint8_t drive) {
    // The BPB's geometry is needed to read anything but sector 0.
    OpenDisk(drive, 1, 1);
    // The cache may still hold a sector of the disk that was in the drive before.
    ForgetCachedSector();
    uint8_t status;
    const uint8_t* boot = CachedSector(0, status);
    uint16_t sectorsPerTrack;
    uint16_t heads;
    if (boot == nullptr || !ReadParameterBlock(boot, sectorsPerTrack, heads)) {
        return false;
    }
    OpenDisk(drive, sectorsPerTrack, heads);
    volume.driveLetter = static_cast<char>(drive >= 0x80 ? 'C' + (drive - 0x80) : 'A' + drive);
    // Only the first copy of the FAT is loaded, and a sector of it that cannot be read fails the
    // mount.
    for (uint16_t i = 0; i < volume.sectorsPerFat; ++i) {
        if (ReadSector(volume.fatStart + i, fat + i * kSectorBytes) != kDiskOk) {
            return false;
        }
    }
    return true;
}

const Volume& TheVolume() {
    return volume;
}

uint8_t* VolumeFat() {
    return fat;
}

// Twelve bits per cluster: cluster n at byte 3n/2, in the upper 12 bits
// of that word when n is odd.
uint16_t FatEntry(const uint8_t* table, uint16_t cluster) {
    const uint16_t offset = static_cast<uint16_t>(cluster + cluster / 2);
    const uint16_t pair = Word(table, offset);
    return (cluster & 1) ? static_cast<uint16_t>(pair >> 4) : static_cast<uint16_t>(pair & 0x0FFF);
}

// Changes the table in memory only. Each entry shares a byte with its neighbour, whose four bits
// must survive: ABCh for cluster 5 goes to offset 7, where the high half of byte 7 becomes C and
// byte 8 becomes ABh.
void SetFatEntry(uint8_t* table, uint16_t cluster, uint16_t value) {
    const uint16_t offset = static_cast<uint16_t>(cluster + cluster / 2);
    value &= 0x0FFF;
    if (cluster & 1) {
        table[offset] = static_cast<uint8_t>((table[offset] & 0x0F) | (value << 4));
        table[offset + 1] = static_cast<uint8_t>(value >> 4);
    } else {
        table[offset] = static_cast<uint8_t>(value);
        table[offset + 1] = static_cast<uint8_t>((table[offset + 1] & 0xF0) | (value >> 8));
    }
}

// Clusters are numbered from 2, so 2847 of them run from 2 to 2848.
bool IsDataCluster(uint16_t cluster) {
    return cluster >= 2 && cluster < volume.clusterCount + 2;
}

// The cluster must be 2 or more, since cluster 2 is the first of the data area; a smaller number
// would wrap in the subtraction.
uint32_t ClusterSector(uint16_t cluster) {
    return volume.dataStart + static_cast<uint32_t>(cluster - 2) * volume.sectorsPerCluster;
}

uint16_t ClusterBytes() {
    return static_cast<uint16_t>(volume.sectorsPerCluster * kSectorBytes);
}

const uint8_t* CachedSector(uint32_t sector, uint8_t& status) {
    status = kDiskOk;
    if (sector != cachedSector) {
        // Marked empty before the read, because a failed one may leave the buffer half
        // overwritten; the old number would then vouch for wrong bytes. The pointer returned is
        // good only until a different sector is asked for.
        cachedSector = 0xFFFFFFFF;
        status = ReadSector(sector, sectorCache);
        if (status != kDiskOk) {
            return nullptr;
        }
        cachedSector = sector;
    }
    return sectorCache;
}

// WriteSector does not update the cache, so code that writes a sector from another buffer needs
// this call before it reads that sector through CachedSector again.
void ForgetCachedSector() {
    cachedSector = 0xFFFFFFFF;
}

// Builds the blank-padded form that directories store: "readme.txt" becomes "README  TXT". On
// false, name may be partly filled.
bool MakeDirectoryName(const char* text, uint16_t length, uint8_t name[11]) {
    for (int i = 0; i < 11; ++i) {
        name[i] = ' ';
    }
    uint16_t position = 0;
    uint16_t field = 0;  // characters in the part being read
    bool inExtension = false;
    for (; position < length; ++position) {
        const uint8_t c = UpperCase(static_cast<uint8_t>(text[position]));
        if (c == '.') {
            // A dot with nothing before it is refused, which rules out "." and ".." as well as
            // names such as ".TXT".
            if (inExtension || field == 0) {
                return false;
            }
            inExtension = true;
            field = 0;
            continue;
        }
        // The length is checked before the character is stored, so a ninth name character or a
        // fourth extension character fails instead of being cut off.
        if (!AllowedInName(c) || field == (inExtension ? 3 : 8)) {
            return false;
        }
        name[(inExtension ? 8 : 0) + field] = c;
        ++field;
    }
    // A real first character E5h would read as a deleted entry, so DOS stores a substitute for it.
    if (name[0] == kDeletedEntry) {
        name[0] = kStoredE5;
    }
    // A name of its own, and no dot without an extension behind it.
    return name[0] != ' ' && !(inExtension && field == 0);
}

bool IsDeviceName(const uint8_t name[11]) {
    // Each device's name blank-padded to the 8 characters of a name part.
    static const char kDevices[] =
        "CON     NUL     PRN     AUX     COM1    COM2    COM3    COM4    LPT1    LPT2    LPT3    CLOCK$  ";
    // Only the 8 name characters are compared, so "CON.TXT" is a device as much as "CON".
    for (uint16_t device = 0; device + 8u < sizeof kDevices; device = static_cast<uint16_t>(device + 8)) {
        uint16_t i = 0;
        while (i < 8 && name[i] == static_cast<uint8_t>(kDevices[device + i])) {
            ++i;
        }
        if (i == 8) {
            return true;
        }
    }
    return false;
}

uint8_t FindEntry(uint16_t directory, const uint8_t name[11], DirectoryEntry& found, EntryPlace& place) {
    return WalkDirectory(
        directory,
        [&](const DirectoryEntry& entry, const EntryPlace& at) {
            // Long-name entries carry the volume label bit among their attributes, so this test
            // passes over them too.
            if ((entry.attributes & kAttributeVolumeLabel) != 0 || !SameName(entry.name, name)) {
                return false;
            }
            found = entry;
            place = at;
            return true;
        },
        [](const EntryPlace&) { return false; });
}

// Gives the first deleted or never used slot; kErrorFileNotFound here means that the root
// directory is full, as it cannot grow.
uint8_t FindFreeRootSlot(EntryPlace& place) {
    return WalkDirectory(
        0, [](const DirectoryEntry&, const EntryPlace&) { return false; },
        [&](const EntryPlace& at) {
            place = at;
            return true;
        });
}

// Every path starts at the root, with or without a leading separator. For "\BIN\BUSROLL.COM", BIN
// is looked up in directory 0, then BUSROLL.COM in the directory at BIN's first cluster. entry is
// overwritten at each part, so it counts only when the result is kErrorNone.
uint8_t ResolvePath(const char* path, DirectoryEntry& entry) {
    uint16_t position = 0;
    if (path[0] != '\0' && path[1] == ':') {
        if (UpperCase(static_cast<uint8_t>(path[0])) != volume.driveLetter) {
            return kErrorPathNotFound;
        }
        position = 2;
    }
    uint16_t directory = 0;
    for (;;) {
        while (path[position] == '\\' || path[position] == '/') {
            ++position;
        }
        uint16_t end = position;
        while (path[end] != '\0' && path[end] != '\\' && path[end] != '/') {
            ++end;
        }
        const bool last = path[end] == '\0';
        uint8_t name[11];
        if (!MakeDirectoryName(path + position, static_cast<uint16_t>(end - position), name)) {
            // A missing last part is a missing file, a missing earlier one a missing path. A
            // trailing separator leaves an empty last part, which ends here as file not found.
            return last ? kErrorFileNotFound : kErrorPathNotFound;
        }
        EntryPlace place;
        const uint8_t error = FindEntry(directory, name, entry, place);
        if (error != kErrorNone) {
            return (error == kErrorFileNotFound && !last) ? kErrorPathNotFound : error;
        }
        if (last) {
            return (entry.attributes & kAttributeDirectory) ? kErrorAccessDenied : kErrorNone;
        }
        if ((entry.attributes & kAttributeDirectory) == 0) {
            return kErrorPathNotFound;
        }
        directory = entry.firstCluster;
        // position stays on the separator, which the next round skips, along with repeated ones.
        position = end;
    }
}
