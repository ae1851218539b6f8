// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// One whole run: the first line of the input is the command tail, the rest
// a machine file. A machine that loads runs with that tail and with each
// listing (the details listing, with the route to its ECAM window, too) and
// the routing report.
#include <cstring>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    const std::string_view tail = input.substr(0, lineEnd);
    const std::string_view text =
        lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
    MachineModel model;
    if (!LoadAndCheck(text, 7, model)) {
        return 0;
    }
    SimulatedPc pc(MachineOf(text));
    RunAndCheck(pc, std::move(model), tail);
    for (const char* listing : {"", " -v", " -b", " -r", " -d"}) {
        RunAndCheck(pc, MachineOf(text), listing);
    }
    return 0;
}
