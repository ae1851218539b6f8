// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Host side of the seam: how busroll's configuration writes ended.
// The line that ends a run of busroll whose action could not change every
// function's Command register, and the exit status that says so.
#pragma once
#include <string>

#include "platform/linux/libpci_machine.h"

// Distinct from the program's own 0 and 128 and from 2 (a bad use of the
// long options, an output that cannot be written).
constexpr int kCommandRegistersUnchanged = 1;

// "busroll: the Command registers of F of T functions were not changed:
// REASON\n" ("the Command register of 1 of T functions was" for one), the
// reason that of the first failure (strerror of its errno) or that it
// needs root; empty when every write was made.
std::string UnchangedRegistersLine(const ConfigWriteTally& writes);
