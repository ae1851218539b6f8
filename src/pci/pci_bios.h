// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The PCI BIOS calls of INT 1Ah, AH = B1h: the installation check, the
// class-code search and the configuration reads, with their sentinels.
#pragma once
#include <stdint.h>
#include "pci/config_header.h"

uint16_t DetectPciBios(BiosInfo& info);
BusDevFn FindClassCode(uint16_t baseClass, uint16_t subClass, uint16_t programmingInterface,
                       uint16_t index);
uint16_t ReadConfigByte(BusDevFn function, uint16_t offset);
uint16_t ReadConfigWord(BusDevFn function, uint16_t offset);
uint32_t ReadConfigDword(BusDevFn function, uint16_t offset);
// The same read, with its success: false when the BIOS failed it.
bool ReadConfigDwordChecked(BusDevFn function, uint16_t offset, uint32_t& value);
uint16_t ReadConfigHeader(BusDevFn function, ConfigHeader& header);
