// The south bridge: the first PCI-to-ISA bridge (on a PC-98 the first
// PCI-to-C-bus bridge), or on NEC bridges the second 06h 80h function.
#include "driver/south_bridge.h"

#include "driver/start_up.h"
#include "pci/pci_bios.h"
#include "platform/dos_services.h"

BusDevFn SouthBridge = kNoFunction;

namespace {

constexpr uint16_t kNecVendorId = 0x1033;

char kPc98BridgeName[] = "PCI-C bus bridge device ";
char kIsaBridgeName[] = "PCI-ISA bus bridge device ";
char kNotFound[] = "not found.\r\n";

bool IsNecBridgeWithSecondFunction(uint32_t ids) {
    const uint16_t vendorId = static_cast<uint16_t>(ids);
    const uint16_t deviceId = static_cast<uint16_t>(ids >> 16);
    return vendorId == kNecVendorId && (deviceId == 0x0016 || deviceId == 0x0002);
}

}  // namespace

void FindSouthBridge() {
    const bool pc98 = IsPc98();
    char* name = pc98 ? kPc98BridgeName : kIsaBridgeName;
    SouthBridge = FindClassCode(0x06, pc98 ? 0x80 : 0x01, 0x00, 0);
    if (SouthBridge == kNoFunction) {
        PrintText(name);
        PrintText(kNotFound);
        return;
    }
    if (IsNecBridgeWithSecondFunction(ReadConfigDword(SouthBridge, kVendorId))) {
        SouthBridge = FindClassCode(0x06, 0x80, 0x00, 1);
    }
}
