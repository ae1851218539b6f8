// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The names of vendors, devices and subsystems from BUSROLL.IDS: its
// header and index read once, then one block of at most 4 KB per lookup,
// both in one block of DOS memory.
#pragma once
#include <stdint.h>

enum IdsState : uint8_t {
    kIdsClosed,    // not opened yet in this run
    kIdsReady,
    kIdsNotFound,  // no file of that name beside the program or here
    kIdsDamaged,   // short, damaged or of another kind
    kIdsNoMemory,  // DOS could not give the memory for index and block
};

// Finds and opens BUSROLL.IDS, reads and checks its header and index.
void OpenIdsDatabase();
// The same on a file already open (handle), for the search and for tests.
void OpenIdsDatabaseFile(uint16_t handle);
void CloseIdsDatabase();
IdsState IdsDatabaseState();
// The pci.ids version that the file came from, "" unless ready.
const char* IdsVersion();

// What the database knows of one function; null where it knows nothing.
// The texts stay valid until the next lookup.
struct IdsNames {
    const char* vendor;
    const char* device;
    const char* subsystem;
};
// A damaged block makes the database damaged for the rest of the run.
IdsNames LookUpIds(uint16_t vendor, uint16_t device, uint16_t subvendor, uint16_t subdevice);
