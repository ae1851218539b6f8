// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Memory outside the loader's own segment: the programs' prefixes, images
// and buffers, and the interrupt vector table.
#pragma once
#include <stdint.h>

uint16_t LoaderSegment();
uint16_t OffsetOf(const void* data);

// A real-mode address with its offset brought below 16, so that a copy of
// up to 64 KB from it stays inside one segment.
struct FarAddress {
    uint16_t segment;
    uint16_t offset;
};
FarAddress Normalized(uint16_t segment, uint32_t offset);

void CopyToFar(FarAddress to, const void* from, uint16_t count);

// Points an interrupt vector at a handler in the loader's segment.
void SetInterruptVector(uint8_t vector, void (*handler)());
