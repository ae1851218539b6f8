// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// A 1.44 MB FAT12 floppy image made in memory for the loader's tests, and
// the reads a test makes of it by the FAT's own layout (independent of the
// loader's reader): a cluster's FAT entry in either copy, a chain, a root
// entry, a file's bytes.
#pragma once
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

// As DOS formats a 1.44 MB floppy: 1 reserved sector, 2 FATs of 9
// sectors, 224 root entries (14 sectors), data from sector 33, clusters of
// one sector.
constexpr uint32_t kRootSector = 19;
constexpr uint32_t kDataSector = 33;
constexpr uint32_t kFatSectors = 9;
constexpr uint16_t kFloppyClusters = 2847;

struct FloppyImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(2880 * 512, 0);

    FloppyImage() {
        Word(11, 512);
        bytes[13] = 1;    // sectors per cluster
        Word(14, 1);      // reserved sectors
        bytes[16] = 2;    // FATs
        Word(17, 224);    // root entries
        Word(19, 2880);   // sectors
        bytes[21] = 0xF0;  // media
        Word(22, 9);      // sectors per FAT
        Word(24, 18);     // sectors per track
        Word(26, 2);      // heads
        bytes[510] = 0x55;
        bytes[511] = 0xAA;
        Fat(0, 0xFF0);
        Fat(1, 0xFFF);
    }
    void Word(size_t at, uint16_t value) {
        bytes[at] = static_cast<uint8_t>(value);
        bytes[at + 1] = static_cast<uint8_t>(value >> 8);
    }
    // A FAT12 entry in both FATs: cluster n at byte 3n/2, the upper 12 bits
    // of that little-endian word when n is odd.
    void Fat(uint16_t cluster, uint16_t value) {
        for (int copy = 0; copy < 2; ++copy) {
            FatIn(copy, cluster, value);
        }
    }
    void FatIn(int copy, uint16_t cluster, uint16_t value) {
        const size_t at = 512 + copy * kFatSectors * 512 + cluster + cluster / 2;
        if (cluster & 1) {
            bytes[at] = static_cast<uint8_t>((bytes[at] & 0x0F) | (value << 4));
            bytes[at + 1] = static_cast<uint8_t>(value >> 4);
        } else {
            bytes[at] = static_cast<uint8_t>(value);
            bytes[at + 1] = static_cast<uint8_t>((bytes[at + 1] & 0xF0) | (value >> 8));
        }
    }
    void Entry(uint32_t sector, int index, const char* name11, uint8_t attributes, uint16_t cluster,
               uint32_t size) {
        uint8_t* entry = &bytes[sector * 512 + index * 32];
        memcpy(entry, name11, 11);
        entry[11] = attributes;
        entry[26] = static_cast<uint8_t>(cluster);
        entry[27] = static_cast<uint8_t>(cluster >> 8);
        for (int i = 0; i < 4; ++i) {
            entry[28 + i] = static_cast<uint8_t>(size >> (8 * i));
        }
    }
    // A chain of the given clusters, in that order, ended by FFFh.
    void Chain(const std::vector<uint16_t>& clusters) {
        for (size_t i = 0; i < clusters.size(); ++i) {
            Fat(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : 0xFFF);
        }
    }
    // A cluster's sector filled with one byte.
    void Fill(uint16_t cluster, uint8_t value) {
        memset(&bytes[ClusterSector(cluster) * 512], value, 512);
    }
    static uint32_t ClusterSector(uint16_t cluster) { return kDataSector + cluster - 2; }
};

// Reads of an image's bytes as DOS lays them out.
inline uint16_t FatEntryOf(const std::vector<uint8_t>& image, int copy, uint16_t cluster) {
    const size_t at = 512 + copy * kFatSectors * 512 + cluster + cluster / 2;
    const uint16_t pair = static_cast<uint16_t>(image[at] | image[at + 1] << 8);
    return (cluster & 1) ? static_cast<uint16_t>(pair >> 4) : static_cast<uint16_t>(pair & 0x0FFF);
}

// The clusters of a chain in one FAT copy, up to an end mark (FF8h and up),
// a free or reserved entry, or 4096 clusters.
inline std::vector<uint16_t> ChainOf(const std::vector<uint8_t>& image, int copy, uint16_t first) {
    std::vector<uint16_t> clusters;
    for (uint16_t cluster = first; cluster >= 2 && cluster < 2 + kFloppyClusters && clusters.size() < 4096;) {
        clusters.push_back(cluster);
        const uint16_t next = FatEntryOf(image, copy, cluster);
        if (next == 0 || next >= 0xFF8) {
            break;
        }
        cluster = next;
    }
    return clusters;
}

inline size_t FreeClusters(const std::vector<uint8_t>& image) {
    size_t count = 0;
    for (uint16_t cluster = 2; cluster < 2 + kFloppyClusters; ++cluster) {
        count += FatEntryOf(image, 0, cluster) == 0;
    }
    return count;
}

// The 32 bytes of the used root entry of an 11-byte name (the first byte as
// stored: 05h for a name that begins with E5h); empty when there is none.
inline std::vector<uint8_t> RootEntryOf(const std::vector<uint8_t>& image, const char* stored11) {
    for (int index = 0; index < 224; ++index) {
        const uint8_t* entry = &image[kRootSector * 512 + index * 32];
        if (entry[0] == 0) {
            break;
        }
        if (entry[0] != 0xE5 && memcmp(entry, stored11, 11) == 0) {
            return std::vector<uint8_t>(entry, entry + 32);
        }
    }
    return {};
}

inline uint16_t EntryCluster(const std::vector<uint8_t>& entry) {
    return static_cast<uint16_t>(entry[26] | entry[27] << 8);
}

inline uint32_t EntrySize(const std::vector<uint8_t>& entry) {
    return static_cast<uint32_t>(entry[28] | entry[29] << 8 | entry[30] << 16) |
           static_cast<uint32_t>(entry[31]) << 24;
}

// A root file's bytes through its chain in the first FAT, cut at its size.
inline std::string FileBytesOf(const std::vector<uint8_t>& image, const char* stored11) {
    const std::vector<uint8_t> entry = RootEntryOf(image, stored11);
    if (entry.empty()) {
        return "(no entry)";
    }
    std::string data;
    for (uint16_t cluster : ChainOf(image, 0, EntryCluster(entry))) {
        data.append(reinterpret_cast<const char*>(&image[FloppyImage::ClusterSector(cluster) * 512]), 512);
    }
    return data.substr(0, EntrySize(entry));
}
