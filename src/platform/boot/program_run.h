// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Loading and running a .COM program of the boot disk as DOS does.
#pragma once
#include <stdint.h>

// From the mounted boot disk (MountVolume).
// path: "A:\BIN\BUSROLL.COM" and so on; tail: the command tail, at most
// 126 characters. The program's return code, or -1 when it could not be
// loaded (a line saying why is printed).
int16_t RunComProgram(const char* path, const char* tail, uint8_t tailLength);

// Ends the running program with its return code (INT 21h AH = 4Ch, 00h,
// INT 20h): back to the prompt, whose RunComProgram returns the code.
[[noreturn]] void EndProgram(uint8_t code);
