// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Mechanism #1: the address to 0CF8h, the data to 0CFCh, the register read
// back from 0CFCh. Used whatever mechanism the BIOS reports.
#include "pci/config_write.h"

#include "platform/seam/seam.h"

uint32_t WriteConfigDword(BusDevFn function, uint16_t offset, uint32_t value) {
    const uint32_t bus = function >> 8;
    const uint32_t devFn = function & 0xFF;
    const uint32_t address = 0x80000000u | (bus << 16) | (devFn << 8) | (offset & 0xFC);
    OutPortDword(kConfigAddressPort, address);
    OutPortDword(kConfigDataPort, value);
    IoPause();
    return InPortDword(kConfigDataPort);
}
