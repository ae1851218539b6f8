// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
#include "fat12_model.h"

#include <string.h>

namespace {

// Joins two bytes, low byte first, as 32 bits so that a caller can shift a high word up by 16. It
// checks no bounds: both bytes must lie in the image.
uint32_t Word(const std::vector<uint8_t>& image, size_t at) {
    return image[at] | static_cast<uint32_t>(image[at + 1]) << 8;
}

// 2 to the 12th, one flag for each value that a 12-bit FAT entry can hold. The walks ask IsData
// before they index with a cluster.
constexpr size_t kFlags = 4096;

}  // namespace

// Keeps a reference, so the caller's vector must outlive the model. A disk with its FAT at sector
// 1, 2 FATs of 9 sectors, 224 root entries and 2880 sectors gives rootStart 19, rootSectors 14,
// dataStart 33 and, at one sector per cluster, 2847 clusters.
Fat12Model::Fat12Model(const std::vector<uint8_t>& image) : image_(image) {
    layout_.sectorsPerCluster = image[13];
    layout_.fats = image[16];
    layout_.sectorsPerFat = Word(image, 22);
    layout_.fatStart = Word(image, 14);
    layout_.rootStart = layout_.fatStart + layout_.fats * layout_.sectorsPerFat;
    layout_.rootSectors = Word(image, 17) * 32 / 512;
    layout_.dataStart = layout_.rootStart + layout_.rootSectors;
    // A 16-bit count of 0 means that the 32-bit count at offset 32 holds the size.
    layout_.totalSectors = Word(image, 19) != 0 ? Word(image, 19) : Word(image, 32) | Word(image, 34) << 16;
    layout_.clusters = (layout_.totalSectors - layout_.dataStart) / layout_.sectorsPerCluster;
}

uint16_t Fat12Model::Entry(int copy, uint16_t cluster) const {
    // Entries are a byte and a half long. Cluster 4 starts at byte 6 and takes the low 12 bits of
    // the pair there; cluster 5 starts at byte 7 and takes the high 12.
    const size_t at = (layout_.fatStart + copy * layout_.sectorsPerFat) * size_t{512} + cluster + cluster / 2;
    if (at + 2 > image_.size()) {
        return 0xFFFF;  // no such byte on the disk
    }
    const uint32_t pair = Word(image_, at);
    return static_cast<uint16_t>((cluster & 1) ? pair >> 4 : pair & 0x0FFF);
}

std::vector<uint32_t> Fat12Model::ClusterSectors(uint16_t cluster) const {
    std::vector<uint32_t> sectors;
    for (uint32_t s = 0; s < layout_.sectorsPerCluster; ++s) {
        // Data clusters count from 2, so cluster 2 starts at dataStart. The sectors may lie past
        // the image's end; callers check that.
        sectors.push_back(layout_.dataStart + (cluster - 2) * layout_.sectorsPerCluster + s);
    }
    return sectors;
}

std::string Fat12Model::FatBytes(int copy) const {
    const size_t start = (layout_.fatStart + copy * layout_.sectorsPerFat) * size_t{512};
    const size_t end = start + layout_.sectorsPerFat * size_t{512};
    if (end > image_.size()) {
        return std::string();
    }
    return std::string(image_.begin() + start, image_.begin() + end);
}

bool Fat12Model::FatsEqual() const {
    const size_t start = layout_.fatStart * size_t{512};
    const size_t size = layout_.sectorsPerFat * size_t{512};
    // A single FAT counts as equal, and a pair that runs past the image as unequal.
    return layout_.fats < 2 ||
           (start + 2 * size <= image_.size() && memcmp(&image_[start], &image_[start + size], size) == 0);
}

std::vector<uint16_t> Fat12Model::HeldChain(uint16_t first) const {
    std::vector<uint16_t> chain;
    std::vector<bool> seen(kFlags);
    // An end mark, a loop or a cluster marked free stops the walk. With 5 leading to 6 and 6 free,
    // the chain is 5 alone; a first cluster of 0 gives an empty chain.
    for (uint16_t cluster = first; IsData(cluster) && !seen[cluster] && Entry(0, cluster) != 0;
         cluster = Entry(0, cluster)) {
        seen[cluster] = true;
        chain.push_back(cluster);
    }
    return chain;
}

EntryAt Fat12Model::FindRootEntry(const std::string& name11) const {
    for (uint32_t sector = layout_.rootStart; sector < layout_.dataStart && HasSector(sector); ++sector) {
        for (size_t at = sector * size_t{512}; at < (sector + 1) * size_t{512}; at += 32) {
            if (image_[at] == 0x00) {
                return EntryAt{SIZE_MAX, name11};
            }
            // Bit 08h marks a volume label; long-name entries (0Fh) carry it too and are passed
            // over with it.
            if (image_[at] != 0xE5 && (image_[at + 11] & 0x08) == 0 &&
                std::string(image_.begin() + at, image_.begin() + at + 11) == name11) {
                return EntryAt{at, name11};
            }
        }
    }
    return EntryAt{SIZE_MAX, name11};
}

size_t Fat12Model::FirstFreeRootSlot() const {
    for (uint32_t sector = layout_.rootStart; sector < layout_.dataStart && HasSector(sector); ++sector) {
        for (size_t at = sector * size_t{512}; at < (sector + 1) * size_t{512}; at += 32) {
            if (image_[at] == 0x00 || image_[at] == 0xE5) {
                return at;
            }
        }
    }
    return SIZE_MAX;
}

std::string Fat12Model::EntryBytes(size_t offset) const {
    return std::string(image_.begin() + offset, image_.begin() + offset + 32);
}

void Fat12Model::TakeDirectory(const std::vector<uint32_t>& sectors, size_t except, std::vector<bool>& held,
                               std::vector<uint16_t>& folders, std::vector<bool>& listed) const {
    for (uint32_t sector : sectors) {
        if (!HasSector(sector)) {
            return;
        }
        for (size_t at = sector * size_t{512}; at < (sector + 1) * size_t{512}; at += 32) {
            if (image_[at] == 0x00) {
                return;
            }
            if (image_[at] == 0xE5 || at == except) {
                continue;
            }
            // A chain that reaches a cluster already held goes on as the
            // chain that holds it.
            const uint16_t first = static_cast<uint16_t>(Word(image_, at + 26));
            // `held` is shared by all directories of one count, so each cluster is walked once
            // however many chains run into it.
            for (uint16_t cluster = first; IsData(cluster) && !held[cluster] && Entry(0, cluster) != 0;
                 cluster = Entry(0, cluster)) {
                held[cluster] = true;
            }
            // `listed` queues a folder once, so "." and ".." entries or folders that point at each
            // other cannot keep the caller's loop going.
            if ((image_[at + 11] & 0x10) != 0 && IsData(first) && !listed[first]) {
                listed[first] = true;
                folders.push_back(first);
            }
        }
    }
}

std::vector<bool> Fat12Model::ClustersHeldBesides(size_t except) const {
    std::vector<bool> held(kFlags), listed(kFlags);
    std::vector<uint16_t> folders;
    std::vector<uint32_t> root;
    for (uint32_t sector = layout_.rootStart; sector < layout_.dataStart; ++sector) {
        root.push_back(sector);
    }
    TakeDirectory(root, except, held, folders, listed);
    // TakeDirectory appends to `folders` while this loop runs, so the size is read afresh each
    // time and folders at every depth get their turn.
    for (size_t next = 0; next < folders.size(); ++next) {
        std::vector<uint32_t> sectors;
        for (uint16_t cluster : HeldChain(folders[next])) {
            for (uint32_t sector : ClusterSectors(cluster)) {
                sectors.push_back(sector);
            }
        }
        TakeDirectory(sectors, except, held, folders, listed);
    }
    return held;
}
