// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The walk over every bus, device slot and function number, and the
// command-register action applied to each function before it is read.
#pragma once
#include <stdint.h>
#include "pci/config_header.h"
#include "run/run_state.h"

// Bus 0 to the BIOS's last bus, one listing line per present function.
void ScanBuses();
void ApplyConfigAction(BusDevFn bdf, ConfigAction action);
// The line of the listing that the options select, for the current function.
void PrintListingLine();
