// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The PCI BIOS functions of INT 1Ah, AH = B1h, with their success tests
// and the sentinels the callers test.
#include "pci/pci_bios.h"

#include "pci/bios_functions.h"
#include "platform/seam/seam.h"

namespace {

using namespace PciBios;

// Carry clear and AH = 00h.
bool Succeeded(const Registers& regs) {
    return !regs.carry && Ah(regs) == SUCCESSFUL;
}

// One READ_CONFIG_* call with the count register cleared; true on success.
bool ReadConfig(uint16_t function, BusDevFn address, uint16_t offset, Registers& regs) {
    regs = Registers{};
    SetAx(regs, function);
    SetBx(regs, address);
    SetDi(regs, offset);
    CallInterrupt(kPciBiosInterrupt, regs);
    return Succeeded(regs);
}

}  // namespace

uint16_t DetectPciBios(BiosInfo& info) {
    Registers regs;
    SetAx(regs, PCI_BIOS_PRESENT);
    CallInterrupt(kPciBiosInterrupt, regs);
    if (!Succeeded(regs) || regs.edx != PCI_SIGNATURE) {
        info.majorVersion = 0;
        info.minorVersion = 0;
        info.mechanism = 0;
        return 0;
    }
    const uint8_t mechanisms = Al(regs);
    if (mechanisms & kConfigMechanism1) {
        info.mechanism = kConfigMechanism1;
    } else if (mechanisms & kConfigMechanism2) {
        info.mechanism = kConfigMechanism2;
    } else {
        info.mechanism = 0;
    }
    info.majorVersion = Bh(regs);
    info.minorVersion = Bl(regs);
    info.lastBus = Cl(regs);
    return info.mechanism;
}

BusDevFn FindClassCode(uint16_t baseClass, uint16_t subClass, uint16_t programmingInterface,
                       uint16_t index) {
    Registers regs;
    SetAx(regs, FIND_PCI_CLASS_CODE);
    // The class code in ECX bits 23..0: base class, sub-class in CH, interface in CL.
    regs.ecx = static_cast<uint32_t>(static_cast<uint8_t>(baseClass)) << 16;
    SetCh(regs, static_cast<uint8_t>(subClass));
    SetCl(regs, static_cast<uint8_t>(programmingInterface));
    SetSi(regs, index);
    CallInterrupt(kPciBiosInterrupt, regs);
    // Only AH tells: the carry flag is not consulted.
    if (Ah(regs) != SUCCESSFUL) {
        return kNoFunction;
    }
    return Bx(regs);
}

uint16_t ReadConfigByte(BusDevFn function, uint16_t offset) {
    Registers regs;
    if (!ReadConfig(READ_CONFIG_BYTE, function, offset, regs)) {
        return 0xFFFF;
    }
    return Cl(regs);
}

uint16_t ReadConfigWord(BusDevFn function, uint16_t offset) {
    Registers regs;
    if (!ReadConfig(READ_CONFIG_WORD, function, offset, regs)) {
        return 0xFFFF;
    }
    return Cx(regs);
}

uint32_t ReadConfigDword(BusDevFn function, uint16_t offset) {
    uint32_t value;
    if (!ReadConfigDwordChecked(function, offset, value)) {
        return 0xFFFFFFFF;
    }
    return value;
}

bool ReadConfigDwordChecked(BusDevFn function, uint16_t offset, uint32_t& value) {
    Registers regs;
    const bool read = ReadConfig(READ_CONFIG_DWORD, function, offset, regs);
    value = regs.ecx;
    return read;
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
