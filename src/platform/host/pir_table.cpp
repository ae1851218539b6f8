/*
 * Searches a memory area for a PCI interrupt routing table and copies its slot entries out.
 * FindPirTable steps through the area in 16-byte strides, and IsValidTable judges the signature,
 * version, size and checksum at each stop. The first table that passes ends the search; without
 * one the result is empty.
 */
#include "platform/host/pir_table.h"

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

bool IsValidTable(std::span<const uint8_t> area, size_t offset) {
    const uint8_t* header = area.data() + offset;
    if (std::memcmp(header, "$PIR", 4) != 0) {
        return false;
    }
    if (header[kVersionOffset] != 0x00 || header[kVersionOffset + 1] != 0x01) {
        return false;
    }
    const size_t size = header[kTableSizeOffset] | header[kTableSizeOffset + 1] << 8;
    // Must come before the sum, which reads `size` bytes. The subtraction cannot wrap, as the
    // caller keeps offset + 32 within the area. A size of exactly 32 passes and gives a table
    // without entries.
    if (size < kHeaderSize || size % kEntrySize != 0 || size > area.size() - offset) {
        return false;
    }
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i) {
        sum = static_cast<uint8_t>(sum + header[i]);
    }
    return sum == 0;
}

}  // namespace

std::optional<PirTable> FindPirTable(std::span<const uint8_t> area) {
    for (size_t offset = 0; offset + kHeaderSize <= area.size(); offset += kAlignment) {
        if (!IsValidTable(area, offset)) {
            continue;
        }
        const uint8_t* header = area.data() + offset;
        const size_t size = header[kTableSizeOffset] | header[kTableSizeOffset + 1] << 8;
        PirTable table{kBiosAreaStart + static_cast<uint32_t>(offset), {}};
        for (size_t at = kHeaderSize; at < size; at += kEntrySize) {
            RoutingTableEntry& entry = table.entries.emplace_back();
            std::memcpy(entry.data(), header + at, kEntrySize);
        }
        return table;
    }
    return std::nullopt;
}
