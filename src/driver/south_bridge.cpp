// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The south bridge: the first PCI-to-ISA bridge (on a PC-98 the first
// PCI-to-C-bus bridge), or on NEC bridges the second 06h 80h function.
#include "driver/south_bridge.h"

#include "driver/start_up.h"
#include "pci/pci_bios.h"
#include "platform/seam/dos_services.h"


namespace {

constexpr uint16_t kNecVendorId = 0x1033;
// The NEC bridges whose PCI-to-C-bus bridge is the second function of class
// 06h 80h, the first being another of the chipset's functions.
constexpr uint16_t kNecBridgeDevice0002 = 0x0002;
constexpr uint16_t kNecBridgeDevice0016 = 0x0016;

// Class codes (base class, subclass, programming interface) of the bridges
// searched for: a PCI-to-ISA bridge, and "other bridge", which a PC-98's
// PCI-to-C-bus bridge reports.
constexpr uint8_t kBridgeBaseClass = 0x06;
constexpr uint8_t kIsaBridgeSubclass = 0x01;
constexpr uint8_t kOtherBridgeSubclass = 0x80;
constexpr uint8_t kNoInterface = 0x00;

char pc98BridgeName[] = "PCI-C bus bridge device ";
char isaBridgeName[] = "PCI-ISA bus bridge device ";
char notFound[] = "not found.\r\n";

bool IsNecBridgeWithSecondFunction(uint32_t ids) {
    const uint16_t vendorId = static_cast<uint16_t>(ids);
    const uint16_t deviceId = static_cast<uint16_t>(ids >> 16);
    return vendorId == kNecVendorId &&
           (deviceId == kNecBridgeDevice0016 || deviceId == kNecBridgeDevice0002);
}

}  // namespace

void FindSouthBridge() {
    const bool pc98 = IsPc98();
    char* name = pc98 ? pc98BridgeName : isaBridgeName;
    southBridge = FindClassCode(kBridgeBaseClass, pc98 ? kOtherBridgeSubclass : kIsaBridgeSubclass,
                                kNoInterface, 0);
    if (southBridge == kNoFunction) {
        PrintText(name);
        PrintText(notFound);
        return;
    }
    if (IsNecBridgeWithSecondFunction(ReadConfigDword(southBridge, kVendorId))) {
        southBridge = FindClassCode(kBridgeBaseClass, kOtherBridgeSubclass, kNoInterface, 1);
    }
}
