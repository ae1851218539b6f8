// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The vendor line of one function: class, vendor, device and revision,
// and the subsystem vendor and subsystem IDs.
#include "report/vendor_listing.h"

#include "names/class_names.h"
#include "names/vendor_names.h"
#include "report/device_line.h"
#include "run/run_state.h"

void PrintVendorLine() {
    const char* className = DeviceClassName(configHeader, biosInfo);
    const uint16_t vendorId = HeaderWord(configHeader, kVendorId);
    // Offsets 0x2C and 0x2E are taken in every header layout.
    const uint16_t subsystemVendorId = HeaderWord(configHeader, kSubsystemVendorId);
    const char* vendorName = VendorName(vendorId);
    const char* subsystemVendorName = VendorName(subsystemVendorId);
    const uint16_t deviceId = HeaderWord(configHeader, kDeviceId);
    const uint8_t revisionId = HeaderByte(configHeader, kRevisionId);
    const uint16_t subsystemId = HeaderWord(configHeader, kSubsystemId);
    PrintDeviceLine("%s %s  %4.4X   %4.4X   %2.2X    %9s %4.4X  %4.4X \r\n", className, vendorName,
                    vendorId, deviceId, revisionId, subsystemVendorName, subsystemVendorId,
                    subsystemId);
}
