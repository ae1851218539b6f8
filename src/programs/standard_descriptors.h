// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The standard descriptors of busroll and busroll-sim: held open from the
// start, and standard output written and flushed at the end.
//
// A program started with descriptor 0, 1 or 2 closed would hand that number
// to the next file it opens: as root, libpci's sysfs config file of the first
// function, which the final flush of standard output would then write the
// listing into. So each closed one is taken by /dev/null first, opened so that
// it fails as the closed descriptor would: descriptor 0 for writing only (a
// read fails with EBADF), 1 and 2 for reading only (a write fails with EBADF).
// A closed standard output is therefore still reported as one.
#pragma once
#include <string_view>

// Fills every closed descriptor of 0, 1 and 2; false (with errno) when
// /dev/null cannot be opened for one, and then the program must not go on.
bool HoldClosedStandardDescriptors();

// Writes `bytes` to standard output; false when not all of them went.
bool WriteOut(std::string_view bytes);

// Flushes standard output. False, after one line on standard error
// ("PROGRAM: standard output: REASON"), when that or an earlier write
// (`written` false) failed.
bool FlushedStandardOutput(const char* program, bool written);
