// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// What the tests of BUSROLL.IDS share: the installed pci.ids read on its
// own terms, files as bytes, and the file's parts found by docs/ids-file.md.
#pragma once
#include <stdint.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

inline std::string FileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// pci.ids as its header comment describes it: a vendor line "vvvv  name",
// a device line "\tdddd  name", a subsystem line "\t\tsvsv sdsd  name",
// up to the device classes.
struct PciIds {
    struct Device {
        std::string name;
        std::map<std::pair<uint16_t, uint16_t>, std::string> subsystems;
    };
    struct Vendor {
        std::string name;
        std::map<uint16_t, Device> devices;
    };
    std::string version;
    std::map<uint16_t, Vendor> vendors;
};

inline PciIds ReadPciIds(const char* path) {
    PciIds ids;
    std::ifstream in(path);
    PciIds::Vendor* vendor = nullptr;
    PciIds::Device* device = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#\tVersion: ", 0) == 0) {
            ids.version = line.substr(11);
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line.rfind("C ", 0) == 0) {
            break;
        }
        if (line.rfind("\t\t", 0) == 0) {
            const auto sv = static_cast<uint16_t>(std::stoul(line.substr(2, 4), nullptr, 16));
            const auto sd = static_cast<uint16_t>(std::stoul(line.substr(7, 4), nullptr, 16));
            device->subsystems[{sv, sd}] = line.substr(13);
        } else if (line[0] == '\t') {
            const auto id = static_cast<uint16_t>(std::stoul(line.substr(1, 4), nullptr, 16));
            device = &vendor->devices[id];
            device->name = line.substr(7);
        } else {
            const auto id = static_cast<uint16_t>(std::stoul(line.substr(0, 4), nullptr, 16));
            vendor = &ids.vendors[id];
            vendor->name = line.substr(6);
        }
    }
    return ids;
}

inline uint16_t WordAt(const std::string& bytes, size_t offset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                                 static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

// Where the index and each block of a BUSROLL.IDS lie.
struct IdsParts {
    size_t indexStart = 16;
    size_t indexBytes = 0;
    size_t blockTable = 0;                     // offset in the file
    std::vector<std::pair<size_t, size_t>> blocks;  // offset, size
};

inline IdsParts FindIdsParts(const std::string& file) {
    IdsParts parts;
    parts.indexBytes = WordAt(file, 8);
    const size_t blockCount = WordAt(file, 10);
    const size_t pairs = WordAt(file, 16 + 16);
    const size_t symbols = WordAt(file, 16 + 18);
    parts.blockTable = 16 + 50 + 2 * symbols + 4 * pairs;
    size_t offset = 16 + parts.indexBytes;
    for (size_t i = 0; i < blockCount; ++i) {
        const size_t size = WordAt(file, parts.blockTable + 12 * i + 8);
        parts.blocks.push_back({offset, size});
        offset += size;
    }
    return parts;
}

// The checksum of docs/ids-file.md, for tests that make a block valid again.
inline uint16_t IdsChecksum(const std::string& bytes, size_t offset, size_t size) {
    uint8_t sum1 = 0, sum2 = 0;
    for (size_t i = 0; i < size; ++i) {
        sum1 = static_cast<uint8_t>(sum1 + static_cast<uint8_t>(bytes[offset + i]));
        sum2 = static_cast<uint8_t>(sum2 + sum1);
    }
    return static_cast<uint16_t>(sum2 << 8 | sum1);
}

inline void PutWordAt(std::string& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}
