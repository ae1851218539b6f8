// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Core side of the seam: part of the core, reaching DOS only through the seam.
// The MS-DOS services the program uses, all through INT 21h.
#pragma once
#include <stdint.h>
#include "platform/seam.h"

// Prints a NUL-terminated text: a '$' stands in for the NUL during the
// print-string call and the NUL is put back. Returns the text's length.
uint16_t PrintText(char* text);
// Prints a constant text that already ends in '$'.
void PrintDollarText(const char* text);
// BX after get-true-version (AX = 3306h); BX is preset to 0, which a DOS
// that lacks the call leaves unchanged.
uint16_t GetTrueVersion();
// Address of the DBCS lead-byte table (AX = 6300h), preset to 0000:0000.
FarPointer GetDbcsLeadByteTable();
// Allocate memory (AH = 48h). True with the block's segment on success.
bool AllocateMemory(uint16_t paragraphs, uint16_t& segment);
// Terminate with return code (AH = 4Ch). Never returns.
[[noreturn]] void TerminateWithReturnCode(uint8_t code);
