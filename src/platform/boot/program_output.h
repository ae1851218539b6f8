// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Where a program's standard output goes: the file of "> NAME" when the
// line named one; else the screen, paged, and COM1, not paged.
#pragma once
#include <stdint.h>

// paged: stop with "-- More --" at each full screen. The prompt pages a
// run typed at the keyboard; a run typed on COM1 is not paged, since its
// reader sees COM1 and the pause would be a silent stop there.
void BeginProgramOutput(bool paged, bool toFile);
void ProgramOutput(uint8_t byte);
// Ends the output on the screen and COM1 with a line end when the program
// did not, so that what the prompt prints next starts a line; the file
// keeps the bytes as written.
void EndProgramOutput();
