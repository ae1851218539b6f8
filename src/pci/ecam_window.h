// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The PCI Express extended configuration space, reached as on every build
// by the firmware's route: the ACPI RSDP, the RSDT (or the XSDT), the MCFG
// and its allocation for segment group 0 give the memory-mapped
// configuration window (ECAM), whose 4 KB function pages are copied with
// INT 15h AH = 87h into a DOS memory block and read there. The window is
// only ever read.
#pragma once
#include <stdint.h>
#include "pci/config_header.h"

// How far the route came; each failure names its reason.
enum class EcamStatus : uint8_t {
    NotOpened,   // not tried yet
    Open,        // the window is read
    NoMemory,    // DOS gave no block for the copies
    NoRsdp,      // no "RSD PTR " with a valid checksum
    BadRsdp,     // only RSDPs whose checksum is wrong
    MoveFailed,  // INT 15h AH = 87h failed
    BadRsdt,     // the RSDT: signature, length or checksum wrong
    BadXsdt,     // the XSDT likewise
    NoMcfg,      // no MCFG among the tables
    BadMcfg,     // the MCFG: length or checksum wrong
    NoSegment0,  // no MCFG allocation for PCI segment group 0
    Above4Gb,    // that allocation's base is at 4 GB or above
    Disagrees,   // the window's first dword is not what READ_CONFIG_DWORD gives
};

struct EcamWindow {
    EcamStatus status;
    uint8_t moveError;   // AH of the INT 15h AH = 87h call that failed
    uint8_t startBus;
    uint8_t endBus;
    uint32_t base;       // the address of bus 0
    uint16_t block;      // segment of the DOS block the copies go to
};

// The record of the run: the reports read it.
extern EcamWindow ecamWindow;

// The tables' part of the route: the DOS block, the RSDP, the RSDT or XSDT
// and the MCFG, each table's length and checksum checked. Leaves the status
// Open or the failure.
void FindEcamWindow();
// Whether the window holds `function` (its bus in the allocation's range,
// its page below 4 GB).
bool WindowReaches(BusDevFn function);
// Copies the first `bytes` (even, at most 4096) of the function's page to
// offset 0 of the block. False when the copy fails: the window is then
// closed with the reason.
bool CopyFunctionPage(BusDevFn function, uint16_t bytes);
// The last check before the window is trusted: the first dword of the
// function's page against `firstDword`, what READ_CONFIG_DWORD gave.
void CheckFirstDword(BusDevFn function, uint32_t firstDword);
// A dword of the block at `offset`.
uint32_t BlockDword(uint16_t offset);
// Back to the state at program start.
void ResetEcamWindow();
