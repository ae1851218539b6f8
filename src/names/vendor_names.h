// Short (usually 9-character) names of PCI vendor IDs.
#pragma once
#include <stdint.h>

// One entry of the vendor-name table.
struct VendorNameEntry {
    uint16_t vendorId;
    const char* name;
};

constexpr uint16_t kVendorNameCount = 239;
// In ascending order of vendor ID, each ID once.
extern const VendorNameEntry VendorNameTable[kVendorNameCount];

// The text for an unlisted ID belongs to the call that made it: later calls
// do not overwrite it for as long as the caller can hold it in one line.
const char* VendorName(uint16_t vendorId);
