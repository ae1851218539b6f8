// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The BIOS address of a function: bus in bits 15..8, device in 7..3,
// function in 2..0.
#pragma once
#include <stdint.h>
#include "pci/config_header.h"

BusDevFn MakeBusDevFn(uint16_t bus, uint16_t device, uint16_t function);
void SplitBusDevFn(BusDevFn address, uint16_t& bus, uint16_t& device, uint16_t& function);
