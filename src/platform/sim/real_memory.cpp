// Host side of the seam: the simulated PC's real-mode memory.
#include "platform/sim/real_memory.h"

uint16_t RealMemory::ReadWord(uint16_t segment, uint16_t offset) const {
    return static_cast<uint16_t>(Read(segment, offset) |
                                 Read(segment, static_cast<uint16_t>(offset + 1)) << 8);
}

void RealMemory::WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
    Write(segment, offset, static_cast<uint8_t>(value));
    Write(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}
