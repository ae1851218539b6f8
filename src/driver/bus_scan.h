// The walk over every bus, device slot and function number, and the
// command-register action applied to each function before it is read.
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
// Device slots a bus: 32, or 16 when the BIOS offers mechanism #2 only.
extern uint16_t slotsPerBus;

// Bus 0 to the BIOS's last bus, one listing line per present function.
void ScanBuses();
void ApplyConfigAction(BusDevFn function, uint16_t action);
// The line of the listing that the options select, for the current function.
void PrintListingLine();
