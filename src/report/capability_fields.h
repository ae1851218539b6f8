// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The lines of one capability (docs/capability-listing.md): offset, ID and
// name, then its packed fields (capability_table.h), in continuation lines
// past column 79; and the line of a list that ends early.
#pragma once
#include <stdint.h>
#include "pci/capability_list.h"

// Prints the lines of the capability at `offset`, or, when a dword that its
// fields need cannot be read, the line that ends the list there; true when
// the list goes on.
bool PrintCapability(uint8_t offset, uint8_t id);
// The same for the extended capability at `offset` (100h-FFCh) with its
// first dword `header`, its dwords read from the ECAM page in the block.
bool PrintExtendedCapability(uint16_t offset, uint32_t header);
// The line of a list whose pointer `next`, held at `where`, ended it early
// (`step` is none of kCapabilityFound and kListEnded).
void PrintPointerEnd(uint8_t where, uint8_t next, CapabilityStep step);
