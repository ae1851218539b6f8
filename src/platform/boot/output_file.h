// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// "> NAME" at the prompt: a program's output saved as file NAME in the
// boot disk's root directory, replacing a file of that name.
#pragma once
#include <stdint.h>

// Checks the name and finds the directory entry to use. False, with a
// one-line reason printed, when the file cannot be made (the program does
// not run then).
bool BeginOutputFile(const char* name, uint16_t length);
void OutputFileByte(uint8_t byte);
// Writes what is left and, when every data write went through, both FATs
// and the directory entry; prints one line saying what came of it.
void FinishOutputFile();
