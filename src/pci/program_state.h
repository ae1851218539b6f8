// The records that one part of the program fills and the others read, for
// the whole run: where the scan stands, the south bridge, and whether this
// is a PC-98. Declared here, below every reader; each is defined beside the
// code that fills it (bus scan, south-bridge search, start-up).
#pragma once
#include <stdint.h>
#include "pci/config_header.h"

// Where the scan stands; the listings read it for the device prefix.
struct ScanState {
    uint16_t bus;
    uint16_t device;
    uint16_t function;
    uint16_t functionCount;
    uint16_t multiFunction;
};
extern ScanState scanState;

// The south bridge, whose PIRQ route registers the routing report reads;
// kNoFunction when none was found.
extern BusDevFn SouthBridge;

// Whether the last machine test found a PC-98 (the routing fetch takes the
// PC-98 form of the BIOS call then).
extern bool pc98Machine;
