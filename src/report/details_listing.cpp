// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// One function of the details listing: its capability list walked once,
// then its identify lines (a PCI-to-PCI bridge's subsystem from its list),
// then a line or more for each capability, then how the list ended.
#include "report/details_listing.h"

#include "pci/bus_dev_fn.h"
#include "pci/capability_list.h"
#include "report/capability_fields.h"
#include "report/capability_table.h"
#include "report/extended_listing.h"
#include "report/identify_listing.h"
#include "run/run_state.h"
#include "text/text_output.h"

namespace {

constexpr uint8_t kBridgeSubsystemId = 0x0D;
constexpr uint8_t kPciExpressId = 0x10;
// After "next": the CapabilityEnd reasons from kPointerBelowHeader on.
const char kEndReasons[] = "below 40h\0not dword-aligned\0listed before\0unreadable";

// The ID in the capability's first dword, which the walk has read.
uint8_t CapabilityIdAt(uint8_t offset) {
    uint32_t first;
    ReadCapabilityDword(offset, first);
    return static_cast<uint8_t>(first);
}

// The identify lines, with the subsystem IDs of 2Ch and 2Eh for an
// ordinary function and of its first bridge subsystem capability for a
// PCI-to-PCI bridge.
void PrintFunctionLines(const CapabilityList& list) {
    const uint8_t layout = HeaderByte(configHeader, kHeaderType) & kHeaderTypeLayoutMask;
    uint32_t ids = HeaderDword(configHeader, kSubsystemVendorId);
    bool shown = layout == kOrdinaryLayout;
    if (layout == kPciToPciBridgeLayout) {
        for (uint8_t i = 0; i < list.count; ++i) {
            if (CapabilityIdAt(list.offsets[i]) == kBridgeSubsystemId) {
                shown = ReadCapabilityDword(list.offsets[i] + 4u, ids);
                break;
            }
        }
    }
    PrintIdentifyLines(static_cast<uint16_t>(ids), static_cast<uint16_t>(ids >> 16), shown);
}

// "    [XX] II NAME" and the fields; false when the list ends there.
bool PrintCapability(uint8_t offset) {
    const uint8_t id = CapabilityIdAt(offset);
    const uint8_t fieldsOf = id == kAgp8xCapabilityId ? kAgpCapabilityId : id;
    BeginCapabilityLine(offset, FormatText(lineBuffer, kLineBufferSize, "    [%2.2X] %2.2X %s", offset,
                                           id, PackedCapability(id)));
    PutFields(NthText(PackedCapability(fieldsOf), 1), offset, ReadCapabilityDword);
    return EndCapabilityLine();
}

// The standard list's lines, and the line that ends it early.
void PrintStandardList(const CapabilityList& list) {
    for (uint8_t i = 0; i < list.count; ++i) {
        if (!PrintCapability(list.offsets[i])) {
            return;
        }
    }
    if (list.end != kListEnded) {
        PrintListEnd(list.where, "next", list.next, NthText(kEndReasons, list.end - 1u));
    }
}

// A PCI Express function: its standard list holds ID 10h.
bool IsPciExpress(const CapabilityList& list) {
    for (uint8_t i = 0; i < list.count; ++i) {
        if (CapabilityIdAt(list.offsets[i]) == kPciExpressId) {
            return true;
        }
    }
    return false;
}

}  // namespace

void PrintDetailsLines() {
    StartCapabilityReads(MakeBusDevFn(scanState.bus, scanState.device, scanState.function));
    CheckExtendedSpace();
    CapabilityList list;
    WalkCapabilities(configHeader, list);
    PrintFunctionLines(list);
    PrintStandardList(list);
    // The extended capabilities (offset 100h and above) end the function's
    // lines, read through the ECAM window; the PCI BIOS reaches only 256 bytes.
    if (IsPciExpress(list)) {
        PrintExtendedLines();
    }
}
