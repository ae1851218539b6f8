// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// One function's configuration image: 256 bytes (the header type among
// them; only as many as the input holds are given), then a byte that
// chooses the device on bus 0 and eight bytes of dwords whose reads fail;
// through the status, vendor and base-address listings, and with two
// actions that write.
#include <cstring>

#include "fuzz_checks.h"

namespace {

SimulatedPc& Pc() {
    static SimulatedPc pc{MachineModel()};
    return pc;
}

MachineModel MachineOfImage(const uint8_t* image, size_t given) {
    MachineModel model;
    const BusDevFn address = static_cast<BusDevFn>((image[256] & 0x1F) << 3);
    ConfigSpace& space = model.Add(address);
    for (unsigned offset = 0; offset < 256 && offset < given; ++offset) {
        space.Give(offset, image[offset]);
    }
    std::memcpy(&space.failedDwords, image + 257, sizeof space.failedDwords);
    return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t image[256 + 1 + 8] = {};
    std::memcpy(image, data, size < sizeof image ? size : sizeof image);
    for (const char* tail : {"", " -v", " -b", " -p", " -c -b"}) {
        RunAndCheck(Pc(), MachineOfImage(image, size), tail);
    }
    return 0;
}
