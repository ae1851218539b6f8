// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The one configuration write: mechanism #1 through ports 0CF8h and 0CFCh.
#pragma once
#include <stdint.h>
#include "pci/config_header.h"

constexpr uint16_t kConfigAddressPort = 0x0CF8;
constexpr uint16_t kConfigDataPort = 0x0CFC;

// Returns the dword read back after the write: the register's content as
// the function now holds it.
uint32_t WriteConfigDword(BusDevFn function, uint16_t offset, uint32_t value);
