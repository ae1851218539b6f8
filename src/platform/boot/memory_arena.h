// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The memory that a program gets and asks for: DOS's allocate, free and
// resize (INT 21h AH = 48h, 49h, 4Ah), in paragraphs of 16 bytes.
#pragma once
#include <stdint.h>

// Memory from segment first up to (not including) segment end, all free.
void ResetArena(uint16_t first, uint16_t end);
// True with the block's segment; false with the largest free block's size.
bool AllocateBlock(uint16_t paragraphs, uint16_t& segment, uint16_t& largest);
bool FreeBlock(uint16_t segment);
// True when the block at segment now has that size; false with the most it
// can have where it lies, or 0 when segment is no block.
bool ResizeBlock(uint16_t segment, uint16_t paragraphs, uint16_t& most);
