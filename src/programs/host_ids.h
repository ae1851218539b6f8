// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Host side of the seam: which BUSROLL.IDS the simulated DOS serves to
// busroll and busroll-sim, beside the program as A:\BUSROLL.IDS.
#pragma once
#include <string>

class SimulatedPc;

// The file of --ids when given; otherwise BUSROLL.IDS beside the running
// program (the build tree's bin/), then ../share/busroll/ from it (an
// installed prefix), then /usr/share/busroll/. Empty when none is there.
std::string FindIdsFile(const char* given);

// Puts that file (or a directory of that name, as it is) on the simulated
// disk; nothing when `path` is empty or cannot be read, so that the program
// reports the file as not found.
void PlaceIdsFile(SimulatedPc& pc, const std::string& path);
