// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The records of one run that one part of the program fills and others
// read: what the command line selects, the BIOS report, the image of the
// function being scanned, where the scan stands, the south bridge, and
// whether this is a PC-98. All of them are defined in run_state.cpp, and
// ResetRunState() puts every one back as a freshly loaded program has it.
#pragma once
#include <stdint.h>
#include "pci/config_header.h"
#include "run/options.h"

// Where the scan stands; the listings read it for the device prefix.
struct ScanState {
    uint16_t bus;
    uint16_t device;
    uint16_t function;
    uint16_t functionCount;
    uint16_t multiFunction;
};

// What the command line selects.
extern Options options;
// The BIOS report of the start-up call.
extern BiosInfo biosInfo;
// The one image of the function being scanned.
extern ConfigHeader configHeader;
extern ScanState scanState;
// Device slots a bus: 32, or 16 when the BIOS offers mechanism #2 only.
extern uint16_t slotsPerBus;
// The south bridge, whose PIRQ route registers the routing report reads;
// kNoFunction when none was found.
extern BusDevFn southBridge;
// Whether the last machine test found a PC-98 (the routing fetch takes the
// PC-98 form of the BIOS call then).
extern bool pc98Machine;

// Every record above, the class names, the routing table's descriptor and
// the ECAM window's record as at program start; BusrollMain calls it first, and so does every test that
// runs a part of the program.
void ResetRunState();
