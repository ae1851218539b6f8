// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The IRQ routing report: the south bridge's PIRQ registers and the BIOS table.
#pragma once
#include <stdint.h>

// Texts of the INT# columns, by link value after its reduction: 0 none,
// 1 to 4 the PIRQ route registers 0 to 3.
extern const char* const kLinkNames[5];

// Result: the exit status, 0, or 128 when there is no south bridge.
uint16_t PrintRoutingReport();
