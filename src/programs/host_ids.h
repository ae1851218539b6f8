// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Host side of the seam: which BUSROLL.IDS the simulated DOS serves to
// busroll and busroll-sim, beside the program as A:\BUSROLL.IDS.
#pragma once
#include <memory>
#include <string>

#include "programs/host_file.h"

class SimulatedPc;

// The file of --ids when given; otherwise BUSROLL.IDS beside the running
// program (the build tree's bin/), then ../share/busroll/ from it (an
// installed prefix), then /usr/share/busroll/. Empty when none is there.
std::string FindIdsFile(const char* given);

// Serves that file to the simulated DOS (a HostFile: opened only when the
// program opens it, read only where it reads); nothing when `path` is
// empty, so that the program finds no such file. Gives the file served,
// whose problem NoteIdsProblem reports after the run.
std::shared_ptr<HostFile> PlaceIdsFile(SimulatedPc& pc, const std::string& path);

// After the run: why the program could not open or read the file, as one
// line on standard error ("PROGRAM: PATH: cannot open: No such file or
// directory"); nothing when it could, or never tried.
void NoteIdsProblem(const HostFile* file, const char* program);
