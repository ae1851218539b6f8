// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// One function of the details listing. The list is walked twice: first for
// a PCI-to-PCI bridge's subsystem IDs, which its identify lines show, then
// to print every capability. The second walk finds every dword it needs
// already read, so each is read once.
#include "report/details_listing.h"

#include "pci/bus_dev_fn.h"
#include "pci/capability_list.h"
#include "report/capability_fields.h"
#include "report/extended_listing.h"
#include "report/identify_listing.h"
#include "run/run_state.h"

namespace {

constexpr uint8_t kBridgeSubsystemId = 0x0D;
constexpr uint8_t kPciExpressId = 0x10;

// The standard list holds a PCI Express capability: the function has an
// extended list.
bool pciExpress;

// The identify lines; a PCI-to-PCI bridge's subsystem comes from its first
// bridge subsystem capability, and it has none without one.
void PrintFunctionLines() {
    if ((HeaderByte(configHeader, kHeaderType) & kHeaderTypeLayoutMask) != kPciToPciBridgeLayout) {
        PrintIdentifyLine();
        return;
    }
    CapabilityCursor cursor;
    StartCapabilityWalk(cursor, configHeader);
    while (NextCapability(cursor) == kCapabilityFound) {
        if (CapabilityId(cursor) == kBridgeSubsystemId) {
            uint32_t ids;
            const bool read = ReadCapabilityDword(cursor.where + 4u, ids);
            PrintIdentifyLines(static_cast<uint16_t>(ids), static_cast<uint16_t>(ids >> 16), read);
            return;
        }
    }
    PrintIdentifyLines(0, 0, false);
}

void PrintCapabilityLines() {
    CapabilityCursor cursor;
    StartCapabilityWalk(cursor, configHeader);
    for (;;) {
        const CapabilityStep step = NextCapability(cursor);
        if (step == kListEnded) {
            return;
        }
        if (step != kCapabilityFound) {
            PrintPointerEnd(cursor.where, cursor.next, step);
            return;
        }
        pciExpress = pciExpress || CapabilityId(cursor) == kPciExpressId;
        if (!PrintCapability(cursor.where, CapabilityId(cursor))) {
            return;
        }
    }
}

}  // namespace

void PrintDetailsLines() {
    StartCapabilityReads(MakeBusDevFn(scanState.bus, scanState.device, scanState.function));
    CheckExtendedSpace();
    PrintFunctionLines();
    pciExpress = false;
    PrintCapabilityLines();
    // The extended capabilities (offset 100h and above) end the function's
    // lines, read through the ECAM window; the PCI BIOS reaches only 256 bytes.
    if (pciExpress) {
        PrintExtendedLines();
    }
}
