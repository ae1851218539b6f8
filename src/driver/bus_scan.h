// The walk over every bus, device slot and function number, and the
// command-register action applied to each function before it is read.
#pragma once
#include <stdint.h>
#include "pci/config_header.h"
#include "pci/program_state.h"

// Device slots a bus: 32, or 16 when the BIOS offers mechanism #2 only.
extern uint16_t slotsPerBus;

// Bus 0 to the BIOS's last bus, one listing line per present function.
void ScanBuses();
void ApplyConfigAction(BusDevFn function, uint16_t action);
// The line of the listing that the options select, for the current function.
void PrintListingLine();
