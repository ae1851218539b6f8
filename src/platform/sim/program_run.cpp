// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Running the whole program is kept apart from the rest of the simulated PC,
// so that tests of the PC alone do not need the program's objects.
#include "platform/sim/simulated_pc.h"
#include "platform/seam/program_start.h"

int SimulatedPc::Run() {
    return Run(ProgramStart);
}
