// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// DOS file handles over the boot disk, read only: open (INT 21h AH = 3Dh),
// read (3Fh), move the file pointer (42h) and close (3Eh).
#pragma once
#include <stdint.h>

// Handles 0 to 4 are DOS's standard devices; files get 5 and up.
constexpr uint16_t kFirstFileHandle = 5;

void CloseAllDiskFiles();
// Each gives a DOS error code, 0 on success.
uint8_t OpenDiskFile(const char* path, uint8_t accessMode, uint16_t& handle);
uint8_t CloseDiskFile(uint16_t handle);
// Reads up to count bytes to segment:offset; count gets what was read.
uint8_t ReadDiskFile(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t& count);
// origin 0: from the start, 1: from the pointer, 2: from the end.
uint8_t SeekDiskFile(uint16_t handle, uint8_t origin, int32_t distance, uint32_t& position);
