// Host side of the seam: the simulated PC's configuration ports.
// Configuration mechanism #1: the address dword at 0CF8h (enable bit 31,
// bus, device and function, register), the data dword at 0CFCh.
#include "platform/sim/pc_state.h"

namespace {

constexpr uint16_t kConfigAddressPort = 0x0CF8;
constexpr uint16_t kConfigDataPort = 0x0CFC;
constexpr uint32_t kEnable = 0x80000000u;
constexpr unsigned kCommandAndStatus = 0x04;
// Status bits cleared by writing 1: detected parity error, signaled system
// error, received master abort, received target abort, signaled target
// abort, master data parity error.
constexpr uint32_t kStatusErrorBits = 0xF900u << 16;

// The function and register that the address selects, or null.
ConfigSpace* Addressed(PcState& pc, unsigned& offset) {
    if ((pc.configAddress & kEnable) == 0) {
        return nullptr;
    }
    offset = pc.configAddress & 0xFC;
    return pc.model.Find(static_cast<BusDevFn>(pc.configAddress >> 8));
}

void WriteData(PcState& pc, uint32_t value) {
    unsigned offset = 0;
    ConfigSpace* space = Addressed(pc, offset);
    if (space == nullptr) {
        return;  // no function answers: the write goes nowhere
    }
    if (pc.model.writeThrough) {
        // A live machine: the hardware decides what the register holds now.
        const std::optional<uint32_t> readBack =
            pc.model.writeThrough(static_cast<BusDevFn>(pc.configAddress >> 8), offset, value);
        if (!readBack) {
            return;
        }
        value = *readBack;
    } else if (offset == kCommandAndStatus) {
        const uint32_t status = space->Value(offset, 4) & 0xFFFF0000u;
        value = (value & 0xFFFF) | (status & ~(value & kStatusErrorBits));
    }
    for (unsigned i = 0; i < 4; ++i) {
        space->Give(offset + i, static_cast<uint8_t>(value >> (8 * i)));
    }
}

uint32_t ReadData(PcState& pc) {
    unsigned offset = 0;
    const ConfigSpace* space = Addressed(pc, offset);
    return space == nullptr ? 0xFFFFFFFF : space->Value(offset, 4);
}

}  // namespace

void ConfigPortWrite(PcState& pc, uint16_t port, uint32_t value) {
    if (port == kConfigAddressPort) {
        pc.configAddress = value;
    } else if (port == kConfigDataPort) {
        WriteData(pc, value);
    }
}

uint32_t ConfigPortRead(PcState& pc, uint16_t port) {
    if (port == kConfigAddressPort) {
        return pc.configAddress;
    }
    if (port == kConfigDataPort) {
        return ReadData(pc);
    }
    return 0xFFFFFFFF;  // nothing else answers on the bus
}
