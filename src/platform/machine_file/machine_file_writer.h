// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// A machine model as a machine file (docs/machine-file.md): every function
// as `lspci -xxxx` prints it, with only the bytes that the model gives, then
// the statements of what its PCI BIOS, DOS and ROM answer, and its MCFG
// where the model states one. Loading the file
// gives the same machine; `lspci -F` reads it as a dump.
#pragma once
#include <string>

#include "platform/sim/machine_model.h"

// The text of the file. Functions whose bytes above 3Fh are still pending
// are written as they stand: fill them first for a full dump.
std::string MachineFileText(const MachineModel& model);
