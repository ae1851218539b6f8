// Host side of the seam: the $PIR finder of the live machine.
#include "platform/linux/pir_table.h"

#include <cstring>

namespace {

// The table header: signature, version (minor byte, then major), table
// size, the router's bus and device/function, exclusive IRQs, compatible
// router, miniport data, reserved, checksum; the slot entries follow it.
constexpr size_t kVersionOffset = 4;
constexpr size_t kTableSizeOffset = 6;
constexpr size_t kHeaderSize = 32;
constexpr size_t kEntrySize = sizeof(RoutingTableEntry);
constexpr size_t kAlignment = 16;

size_t TableSize(const uint8_t* header) {
    return header[kTableSizeOffset] | header[kTableSizeOffset + 1] << 8;
}

// sums[i]: the bytes before area[i] summed modulo 256, so that the checksum
// of any candidate costs one subtraction and the search stays linear.
bool IsValidTable(std::span<const uint8_t> area, const std::vector<uint8_t>& sums,
                  size_t offset) {
    const uint8_t* header = area.data() + offset;
    if (std::memcmp(header, "$PIR", 4) != 0) {
        return false;
    }
    if (header[kVersionOffset] != 0x00 || header[kVersionOffset + 1] != 0x01) {
        return false;
    }
    const size_t size = TableSize(header);
    if (size < kHeaderSize || size % kEntrySize != 0 || size > area.size() - offset) {
        return false;
    }
    return static_cast<uint8_t>(sums[offset + size] - sums[offset]) == 0;
}

}  // namespace

std::optional<PirTable> FindPirTable(std::span<const uint8_t> area) {
    std::vector<uint8_t> sums(area.size() + 1, 0);
    for (size_t i = 0; i < area.size(); ++i) {
        sums[i + 1] = static_cast<uint8_t>(sums[i] + area[i]);
    }
    for (size_t offset = 0; offset + kHeaderSize <= area.size(); offset += kAlignment) {
        if (!IsValidTable(area, sums, offset)) {
            continue;
        }
        const uint8_t* header = area.data() + offset;
        PirTable table{kBiosAreaStart + static_cast<uint32_t>(offset), {}};
        for (size_t at = kHeaderSize; at < TableSize(header); at += kEntrySize) {
            RoutingTableEntry& entry = table.entries.emplace_back();
            std::memcpy(entry.data(), header + at, kEntrySize);
        }
        return table;
    }
    return std::nullopt;
}
