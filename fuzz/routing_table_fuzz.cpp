// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// A routing table and the answers of the two fetch calls, on the example
// 440FX PC (its south bridge holds the PIRQ route registers): the first
// six bytes are AH of the first call, the buffer size it asks for, the
// second call's carry and the size it fills; the rest, 16 bytes an entry.
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) {
        return 0;
    }
    MachineModel model = ExampleMachine();
    RoutingAnswers& routing = model.routing;
    routing = RoutingAnswers();
    routing.supported = true;
    routing.first = data[0];
    if (data[1] & 0x80) {
        routing.needed = static_cast<uint16_t>(data[2] | data[3] << 8);
    }
    routing.secondOk = (data[1] & 0x01) == 0;
    if (data[1] & 0x40) {
        routing.filled = static_cast<uint16_t>(data[4] | data[5] << 8);
    }
    for (size_t offset = 6; offset + 16 <= size; offset += 16) {
        RoutingTableEntry entry;
        for (size_t i = 0; i < entry.size(); ++i) {
            entry[i] = data[offset + i];
        }
        routing.entries.push_back(entry);
    }
    RunAndCheck(ExamplePc(), std::move(model), " -r");
    return 0;
}
