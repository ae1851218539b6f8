// One function's configuration image: 256 bytes at 00:00.0 (the header
// type among them), then a byte that moves the function to another device
// and eight bytes of dwords whose reads fail; through the status, vendor
// and base-address listings, and with an action that writes.
#include <cstring>

#include "fuzz_checks.h"

namespace {

SimulatedPc& Pc() {
    static SimulatedPc pc{MachineModel()};
    return pc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t image[256 + 1 + 8] = {};
    std::memcpy(image, data, size < sizeof image ? size : sizeof image);
    MachineModel model;
    const BusDevFn address = static_cast<BusDevFn>((image[256] & 0x1F) << 3);
    ConfigSpace& space = model.Add(address);
    for (unsigned offset = 0; offset < 256 && offset < size; ++offset) {
        space.Give(offset, image[offset]);
    }
    std::memcpy(&space.failedDwords, image + 257, sizeof space.failedDwords);
    for (const char* tail : {"", " -v", " -b", " -p", " -c -b"}) {
        RunAndCheck(Pc(), model, tail);
    }
    return 0;
}
