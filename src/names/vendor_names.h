// Short (usually 9-character) names of PCI vendor IDs.
#pragma once
#include <stdint.h>

// The text for an unlisted ID belongs to the call that made it: later calls
// do not overwrite it for as long as the caller can hold it in one line.
const char* VendorName(uint16_t vendorId);
