// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Core side of the seam: part of the core, reaching DOS only through the seam.
// The MS-DOS services the program uses, all through INT 21h.
#pragma once
#include <stdint.h>
#include "platform/seam/seam.h"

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
// Get DOS version (AH = 30h): the major version, from AL.
uint8_t GetDosVersion();
// Segment of the environment block (word 2Ch of the program segment prefix).
uint16_t EnvironmentSegment();

// Open an existing file for reading (AH = 3Dh, AL = 0): true with its
// handle, false when DOS reports an error in AX (carry set).
bool OpenFile(const char* path, uint16_t& handle);
// Read (AH = 3Fh) up to `count` bytes into the program's own `data`, or,
// when it is null, into real-mode memory at `buffer`: true with the count
// read (less at the end of the file), false on an error.
bool ReadFile(uint16_t handle, void* data, FarPointer buffer, uint16_t count, uint16_t& read);
// Move the file pointer (AH = 42h), from the start (AL = 0) or the end
// (AL = 2); true with the new position.
bool SeekFile(uint16_t handle, uint8_t origin, uint32_t distance, uint32_t& position);
constexpr uint8_t kSeekFromStart = 0;
constexpr uint8_t kSeekFromEnd = 2;
// Close a file handle (AH = 3Eh).
void CloseFile(uint16_t handle);
// Terminate with return code (AH = 4Ch). Never returns.
[[noreturn]] void TerminateWithReturnCode(uint8_t code);
