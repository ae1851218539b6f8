// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Core side of the seam: INT 15h AH = 87h (move extended memory block),
// the one way a real-mode program reads memory above 1 MB, also in V86
// mode, where the memory manager answers the call.
#pragma once
#include <stdint.h>

// Copies `words` words from the 32-bit physical address `source` to offset
// 0 of the real-mode segment `segment`. True on success; else `error`
// holds AH as the BIOS left it.
bool MoveExtendedMemoryBlock(uint32_t source, uint16_t segment, uint16_t words, uint8_t& error);
