// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
#include "run/run_state.h"

#include "names/class_names.h"
#include "pci/capability_list.h"
#include "pci/ecam_window.h"
#include "pci/routing_table.h"

// Holds the globals that the scan and the listings share; an initial value changed here must
// change in ResetRunState() too.
Options options;
BiosInfo biosInfo;
ConfigHeader configHeader;
ScanState scanState;
uint16_t slotsPerBus = 32;
BusDevFn southBridge = kNoFunction;
bool pc98Machine = false;

void ResetRunState() {
    options = Options{};
    biosInfo = BiosInfo{};
    configHeader = ConfigHeader{};
    scanState = ScanState{};
    slotsPerBus = 32;
    southBridge = kNoFunction;
    pc98Machine = false;
    // What these calls reset is kept outside this file, so the assignments above do not reach it.
    UsePcAtClassNames();
    ResetRouteBuffer();
    StartCapabilityReads(kNoFunction);
    ResetEcamWindow();
}
