// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// One whole run: the first line of the input is the command tail, the rest
// a machine file. A machine that loads runs with that tail and with each
// listing and the routing report, then the tree listing with BUSROLL.IDS:
// whatever the bridges' bus numbers, it ends, keeps to 79 columns and draws
// every present function once.
#include <cstring>
#include <fstream>
#include <sstream>

#include "fuzz_checks.h"

namespace {

const std::string& IdsBytes() {
    static const std::string bytes = [] {
        std::ifstream in(BUSROLL_FUZZ_IDS, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) {
            PropertyBroken("BUSROLL.IDS cannot be read", BUSROLL_FUZZ_IDS);
        }
        return text.str();
    }();
    return bytes;
}

}  // namespace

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
    for (const char* listing : {"", " -v", " -b", " -r"}) {
        RunAndCheck(pc, MachineOf(text), listing);
    }
    pc.PlaceFile("A:\\BUSROLL.IDS", IdsBytes());
    MachineModel tree = MachineOf(text);
    const std::vector<BusDevFn> listed = ListedFunctions(tree);
    RunAndCheck(pc, std::move(tree), " -t");
    CheckTreeOutput(pc.Output(), listed);
    return 0;
}
