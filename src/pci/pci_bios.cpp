// The PCI BIOS functions of INT 1Ah, AH = B1h, with their success tests
// and the sentinels the callers test.
#include "pci/pci_bios.h"

#include "pci/bios_functions.h"
#include "platform/seam.h"

namespace {

constexpr uint32_t kPciSignature = 0x20494350;  // "PCI " with P lowest

uint8_t ReturnCode(const Registers& regs) {
    return static_cast<uint8_t>(regs.eax >> 8);
}

// Carry clear and AH = 00h.
bool Succeeded(const Registers& regs) {
    return !regs.carry && ReturnCode(regs) == SUCCESSFUL;
}

// One READ_CONFIG_* call with the count register cleared; true on success.
bool ReadConfig(uint16_t function, BusDevFn address, uint16_t offset, Registers& regs) {
    regs = Registers{};
    regs.eax = function;
    regs.ebx = address;
    regs.edi = offset;
    CallInterrupt(kPciBiosInterrupt, regs);
    return Succeeded(regs);
}

}  // namespace

uint16_t DetectPciBios(BiosInfo& info) {
    Registers regs;
    regs.eax = PCI_BIOS_PRESENT;
    CallInterrupt(kPciBiosInterrupt, regs);
    if (!Succeeded(regs) || regs.edx != kPciSignature) {
        info.majorVersion = 0;
        info.minorVersion = 0;
        info.mechanism = 0;
        return 0;
    }
    const uint8_t mechanisms = static_cast<uint8_t>(regs.eax);
    if (mechanisms & kConfigMechanism1) {
        info.mechanism = kConfigMechanism1;
    } else if (mechanisms & kConfigMechanism2) {
        info.mechanism = kConfigMechanism2;
    } else {
        info.mechanism = 0;
    }
    info.majorVersion = static_cast<uint8_t>(regs.ebx >> 8);
    info.minorVersion = static_cast<uint8_t>(regs.ebx);
    info.lastBus = static_cast<uint8_t>(regs.ecx);
    return info.mechanism;
}

BusDevFn FindClassCode(uint16_t baseClass, uint16_t subClass, uint16_t programmingInterface,
                       uint16_t index) {
    Registers regs;
    regs.eax = FIND_PCI_CLASS_CODE;
    regs.ecx = (static_cast<uint32_t>(static_cast<uint8_t>(baseClass)) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(subClass)) << 8) |
               static_cast<uint8_t>(programmingInterface);
    regs.esi = index;
    CallInterrupt(kPciBiosInterrupt, regs);
    // Only AH tells: the carry flag is not consulted.
    if (ReturnCode(regs) != SUCCESSFUL) {
        return kNoFunction;
    }
    return static_cast<BusDevFn>(regs.ebx);
}

uint16_t ReadConfigByte(BusDevFn function, uint16_t offset) {
    Registers regs;
    if (!ReadConfig(READ_CONFIG_BYTE, function, offset, regs)) {
        return 0xFFFF;
    }
    return static_cast<uint8_t>(regs.ecx);
}

uint16_t ReadConfigWord(BusDevFn function, uint16_t offset) {
    Registers regs;
    if (!ReadConfig(READ_CONFIG_WORD, function, offset, regs)) {
        return 0xFFFF;
    }
    return static_cast<uint16_t>(regs.ecx);
}

uint32_t ReadConfigDword(BusDevFn function, uint16_t offset) {
    Registers regs;
    if (!ReadConfig(READ_CONFIG_DWORD, function, offset, regs)) {
        return 0xFFFFFFFF;
    }
    return regs.ecx;
}

uint16_t ReadConfigHeader(BusDevFn function, ConfigHeader& header) {
    for (uint16_t offset = 0; offset < 0x40; offset += 4) {
        Registers regs;
        if (!ReadConfig(READ_CONFIG_DWORD, function, offset, regs)) {
            return 0xFFFF;  // dwords from this one on keep what they held
        }
        header.dword[offset >> 2] = regs.ecx;
    }
    return 0;
}
