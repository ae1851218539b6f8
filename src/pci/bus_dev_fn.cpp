// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
#include "pci/bus_dev_fn.h"

// Packs bus, device and function into one word and splits it again: 1, 2 and 3 give 0113h and come
// back.
BusDevFn MakeBusDevFn(uint16_t bus, uint16_t device, uint16_t function) {
    // The cast to a byte keeps a device above 31 out of the bus bits.
    const uint16_t devFn = static_cast<uint8_t>((device << 3) | function);
    return static_cast<BusDevFn>((static_cast<uint8_t>(bus) << 8) | devFn);
}

void SplitBusDevFn(BusDevFn address, uint16_t& bus, uint16_t& device, uint16_t& function) {
    bus = address >> 8;
    device = (address >> 3) & 0x1F;
    function = address & 0x07;
}
