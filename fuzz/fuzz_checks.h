// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// What every fuzz target checks beyond "no crash": the program's output,
// its exit status and its configuration writes, and the loader's messages.
// A broken property prints what broke and aborts, which libFuzzer reports
// as a crash with the input that caused it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/machine_model.h"
#include "platform/sim/simulated_pc.h"

[[noreturn]] void PropertyBroken(const char* what, std::string_view detail = {});

// Runs the program on `pc`, its machine replaced by `model` (of the PC's
// own machine kind), with the raw command tail `tail`, and checks the
// output (CR LF line ends only, no line longer than lineBuffer), the exit
// status (0 or 128) and that the writes through mechanism #1 are exactly
// those that the action asks for. One PC serves many runs: a new one costs
// a megabyte of real-mode memory.
void RunAndCheck(SimulatedPc& pc, MachineModel model, std::string_view tail);

// The functions that a listing shows: those that the scan tries whose 64
// header bytes all read and whose Vendor ID is not FFFFh, in scan order.
std::vector<BusDevFn> ListedFunctions(const MachineModel& model);

// The tree listing's output: every line at most 79 characters, and each of
// `listed` drawn once as a function line, nothing else; no function line
// at all when the run printed no listing.
void CheckTreeOutput(const std::string& output, const std::vector<BusDevFn>& listed);

// The loader's answer for `text` read whole, and the same read in pieces
// of `pieceBytes`: both the same; a rejected text has one short message
// line of plain ASCII that names the file and the line.
bool LoadAndCheck(std::string_view text, size_t pieceBytes, MachineModel& model);

// The machine of a text that loads (aborts when it does not).
MachineModel MachineOf(std::string_view text);

// The example 440FX PC (examples/pc-440fx.txt) of the targets with a
// fixed machine, new for each run, and one simulated PC of its kind for
// their runs.
MachineModel ExampleMachine();
SimulatedPc& ExamplePc();
