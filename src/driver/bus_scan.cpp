// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The walk over every bus, device slot and function number, with the
// command-register action applied before each function is read.
#include "driver/bus_scan.h"

#include "run/run_state.h"
#include "pci/bus_dev_fn.h"
#include "pci/config_write.h"
#include "pci/pci_bios.h"
#include "report/base_address_listing.h"
#include "report/identify_listing.h"
#include "report/status_listing.h"
#include "report/tree_listing.h"
#include "report/vendor_listing.h"


namespace {

constexpr uint32_t kFailedDwordRead = 0xFFFFFFFF;

// The Command and Status dword as the action changes it; the Status half
// is kept as read, so its set error bits are cleared by the write.
uint32_t ChangedCommandStatus(uint32_t value, ConfigAction action) {
    switch (action) {
    case ConfigAction::SetParityResponse: return value | kCommandParityErrorResponse;
    case ConfigAction::ClearParityResponse: return value & ~static_cast<uint32_t>(kCommandParityErrorResponse);
    case ConfigAction::SetSerrEnable: return value | kCommandSerrEnable;
    case ConfigAction::SetWriteInvalidate: return value | kCommandMemoryWriteAndInvalidate;
    default: return value;  // ConfigAction::ClearStatusErrors: written back as read
    }
}

void ScanFunctions(uint16_t bus, uint16_t device) {
    const uint16_t headerType = ReadConfigByte(MakeBusDevFn(bus, device, 0), kHeaderType);
    if (IsMultiFunctionDevice(headerType)) {
        scanState.functionCount = 8;
        scanState.multiFunction = 1;
    } else {
        scanState.functionCount = 1;
        scanState.multiFunction = 0;
    }
    for (scanState.function = 0; scanState.function < scanState.functionCount;
         ++scanState.function) {
        const BusDevFn bdf = MakeBusDevFn(bus, device, scanState.function);
        ApplyConfigAction(bdf, options.action);
        if (ReadConfigHeader(bdf, configHeader) != 0) {
            continue;  // never list a partly read header
        }
        if (HeaderWord(configHeader, kVendorId) == 0xFFFF) {
            continue;
        }
        PrintListingLine();
    }
}

}  // namespace

void ApplyConfigAction(BusDevFn bdf, ConfigAction action) {
    if (action == ConfigAction::None || action == ConfigAction::NoWrite) {
        return;
    }
    const uint32_t value = ReadConfigDword(bdf, kCommand);
    // A failed read holds no register content: write nothing back.
    if (value == kFailedDwordRead) {
        return;
    }
    // The dword read back is the register after the write; the listing
    // reads the function's header again through the BIOS, as for every
    // function, so the write's own answer is not needed here.
    static_cast<void>(WriteConfigDword(bdf, kCommand, ChangedCommandStatus(value, action)));
}

void ScanBuses() {
    for (scanState.bus = 0; scanState.bus <= biosInfo.lastBus; ++scanState.bus) {
        for (scanState.device = 0; scanState.device < slotsPerBus; ++scanState.device) {
            ScanFunctions(scanState.bus, scanState.device);
        }
    }
}

void PrintListingLine() {
    if (options.bases) {
        PrintBaseAddressLine();
    } else if (options.vendor) {
        PrintVendorLine();
    } else if (options.tree) {
        KeepTreeFunction();
    } else if (options.identify) {
        PrintIdentifyLine();
    } else {
        PrintStatusLine();
    }
}
