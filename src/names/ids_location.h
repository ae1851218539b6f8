// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Where BUSROLL.IDS is looked for: beside the program (its path from the
// environment block, DOS 3 and later), then in the current directory.
#pragma once
#include <stdint.h>

// The file's name, 8.3.
extern const char kIdsFileName[];

// True with the handle of the first of the two that opens.
bool OpenIdsFile(uint16_t& handle);
