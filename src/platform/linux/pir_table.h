// Host side of the seam: the $PIR finder of the live machine.
// The firmware's PCI IRQ routing table ("$PIR") in the BIOS area
// F0000h-FFFFFh, as a legacy BIOS (or a CSM) leaves it there.
#pragma once
#include <stdint.h>

#include <optional>
#include <span>
#include <vector>

#include "platform/sim/machine_model.h"

constexpr uint32_t kBiosAreaStart = 0xF0000;
constexpr uint32_t kBiosAreaSize = 0x10000;

struct PirTable {
    uint32_t address;  // physical address of the signature
    std::vector<RoutingTableEntry> entries;  // the slot entries, in table order
};

// The first valid table of `area` (area[0] is F0000h): the signature on a
// 16-byte boundary, version 1.0, a table size of at least 32 and a multiple
// of 16 that ends at or before FFFFFh, and bytes that sum to 0. A signature
// whose table fails a check is passed over and the search goes on.
std::optional<PirTable> FindPirTable(std::span<const uint8_t> area);
