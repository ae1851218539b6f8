// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// A FAT12 disk image as the checks of the loader's writer read it, apart
// from the loader's own reader: the BIOS parameter block's layout, the
// first and second FAT, the root directory and the folders below it, and
// which clusters each entry holds (its chain as far as the first FAT leads,
// up to a cluster that it marks free).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct Fat12Layout {
    uint32_t sectorsPerCluster = 0;
    uint32_t fats = 0;
    uint32_t sectorsPerFat = 0;
    uint32_t fatStart = 0;
    uint32_t rootStart = 0;
    uint32_t rootSectors = 0;
    uint32_t dataStart = 0;
    uint32_t clusters = 0;  // data clusters, numbered from 2
    uint32_t totalSectors = 0;
};

// Where a directory entry lies: its byte offset in the image.
struct EntryAt {
    size_t offset;
    std::string name11;  // as stored
};

class Fat12Model {
public:
    // The layout that the boot sector describes (the loader mounted it).
    Fat12Model(const std::vector<uint8_t>& image);

    const Fat12Layout& Layout() const { return layout_; }
    uint16_t Entry(int copy, uint16_t cluster) const;
    bool IsData(uint32_t cluster) const { return cluster >= 2 && cluster < layout_.clusters + 2; }
    std::vector<uint32_t> ClusterSectors(uint16_t cluster) const;
    bool FatsEqual() const;
    // The bytes of the first FAT and of each copy.
    std::string FatBytes(int copy) const;

    // The chain an entry holds from its first cluster.
    std::vector<uint16_t> HeldChain(uint16_t first) const;
    // The first used root entry of an 11-byte name that is no volume
    // label, as DOS finds it; offset SIZE_MAX when there is none.
    EntryAt FindRootEntry(const std::string& name11) const;
    // The byte offset of the first free slot of the root (never used or
    // deleted), as DOS takes one; SIZE_MAX when there is none.
    size_t FirstFreeRootSlot() const;
    // The clusters (one flag each of 4096) that the entries of the root and
    // of every folder below it hold, the folders' own too, except the entry
    // at `except`. Sectors past the image's end hold no entries.
    std::vector<bool> ClustersHeldBesides(size_t except) const;
    // An entry's 32 bytes.
    std::string EntryBytes(size_t offset) const;

private:
    bool HasSector(uint32_t sector) const { return (sector + 1) * size_t{512} <= image_.size(); }
    // The entries of one directory's sectors, up to the end mark.
    void TakeDirectory(const std::vector<uint32_t>& sectors, size_t except, std::vector<bool>& held,
                       std::vector<uint16_t>& folders, std::vector<bool>& listed) const;

    const std::vector<uint8_t>& image_;
    Fat12Layout layout_;
};
