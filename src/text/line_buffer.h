// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The one text buffer of the program, and the line end that the reports share.
#pragma once
#include <stdint.h>

constexpr uint16_t kLineBufferSize = 1024;
extern char lineBuffer[kLineBufferSize];

// CR LF, for PrintText.
extern char lineEnd[];
