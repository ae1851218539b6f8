// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The folders are read breadth first from a list of their first clusters:
// a folder joins it once, and a cluster that one folder's chain shares with
// another is read once, so a disk of any shape costs at most one read of
// each of its sectors.
#include "platform/boot/file_clusters.h"

#include "platform/boot/disk.h"

namespace {

constexpr uint16_t kMaxClusters = 4085;  // data clusters of FAT12, numbered from 2

ClusterSet foldersListed;  // first clusters of the folders put on the list
ClusterSet clustersRead;   // folder clusters read
uint16_t folders[kMaxClusters + 1];
uint16_t folderCount;

bool SamePlace(const EntryPlace& a, const EntryPlace& b) {
    return a.sector == b.sector && a.index == b.index;
}

void HoldChain(uint16_t cluster, ClusterSet& held) {
    const uint8_t* fat = VolumeFat();
    while (IsDataCluster(cluster) && !HasCluster(held, cluster) && FatEntry(fat, cluster) != 0) {
        AddCluster(held, cluster);
        cluster = FatEntry(fat, cluster);
    }
}

void ListFolder(uint16_t cluster) {
    if (IsDataCluster(cluster) && !HasCluster(foldersListed, cluster)) {
        AddCluster(foldersListed, cluster);
        folders[folderCount++] = cluster;
    }
}

// The entries of one directory sector; false at the end mark.
bool TakeEntries(uint32_t sector, const uint8_t* data, const EntryPlace& except, ClusterSet& held) {
    for (uint16_t index = 0; index < kSectorBytes / 32; ++index) {
        const DirectoryEntry& entry = *reinterpret_cast<const DirectoryEntry*>(data + index * 32);
        if (entry.name[0] == 0x00) {
            return false;
        }
        if (entry.name[0] == kDeletedEntry || SamePlace(EntryPlace{sector, index}, except)) {
            continue;
        }
        HoldChain(entry.firstCluster, held);
        if ((entry.attributes & kAttributeDirectory) != 0) {
            ListFolder(entry.firstCluster);
        }
    }
    return true;
}

uint8_t ReadRoot(const EntryPlace& except, ClusterSet& held) {
    const Volume& volume = TheVolume();
    for (uint32_t i = 0; i < volume.rootSectors; ++i) {
        uint8_t status;
        const uint8_t* data = CachedSector(volume.rootStart + i, status);
        if (data == nullptr) {
            return kErrorReadFault;
        }
        if (!TakeEntries(volume.rootStart + i, data, except, held)) {
            break;
        }
    }
    return kErrorNone;
}

// A folder's chain as far as it is held, each cluster once.
uint8_t ReadFolder(uint16_t cluster, const EntryPlace& except, ClusterSet& held) {
    const uint8_t* fat = VolumeFat();
    while (IsDataCluster(cluster) && FatEntry(fat, cluster) != 0 && !HasCluster(clustersRead, cluster)) {
        AddCluster(clustersRead, cluster);
        for (uint16_t s = 0; s < TheVolume().sectorsPerCluster; ++s) {
            uint8_t status;
            const uint32_t sector = ClusterSector(cluster) + s;
            const uint8_t* data = CachedSector(sector, status);
            if (data == nullptr) {
                return kErrorReadFault;
            }
            if (!TakeEntries(sector, data, except, held)) {
                return kErrorNone;
            }
        }
        cluster = FatEntry(fat, cluster);
    }
    return kErrorNone;
}

}  // namespace

void ClearClusters(ClusterSet& set) {
    for (uint8_t& byte : set.bits) {
        byte = 0;
    }
}

bool HasCluster(const ClusterSet& set, uint16_t cluster) {
    return (set.bits[cluster / 8] >> (cluster % 8) & 1) != 0;
}

void AddCluster(ClusterSet& set, uint16_t cluster) {
    set.bits[cluster / 8] = static_cast<uint8_t>(set.bits[cluster / 8] | 1 << (cluster % 8));
}

uint8_t FindClustersOfOtherEntries(const EntryPlace& except, ClusterSet& held) {
    ClearClusters(held);
    ClearClusters(foldersListed);
    ClearClusters(clustersRead);
    folderCount = 0;
    uint8_t error = ReadRoot(except, held);
    for (uint16_t next = 0; error == kErrorNone && next < folderCount; ++next) {
        error = ReadFolder(folders[next], except, held);
    }
    return error;
}
