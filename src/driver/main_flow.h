// The program's entry point and its one pass over the machine.
#pragma once
#include <stdint.h>
#include "pci/config_header.h"

struct ScanState {
    uint16_t bus;
    uint16_t device;
    uint16_t function;
    uint16_t functionCount;
    uint16_t multiFunction;
};

extern ScanState scanState;
extern BusDevFn SouthBridge;
extern uint16_t slotsPerBus;

// Runs the whole program and returns its exit status; some endings
// terminate through DOS instead of returning.
uint16_t BusrollMain();

void FindSouthBridge();
void ScanBuses();
void ApplyConfigAction(BusDevFn function, uint16_t action);
void PrintListingLine();
