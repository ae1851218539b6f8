// Host side of the seam: the simulated PC's real-mode memory.
// 1 MB of real-mode memory, addressed by segment and offset. An address
// past 1 MB wraps to 0, as on a PC with the A20 line off.
#pragma once
#include <stdint.h>

#include <cstdlib>
#include <memory>

class RealMemory {
public:
    // Zeroed pages from the system: only the pages that a run touches cost it.
    RealMemory() : bytes_(static_cast<uint8_t*>(std::calloc(kSize, 1))) {
        if (!bytes_) {
            std::abort();
        }
    }

    uint8_t Read(uint16_t segment, uint16_t offset) const {
        return bytes_[Linear(segment, offset)];
    }
    void Write(uint16_t segment, uint16_t offset, uint8_t value) {
        bytes_[Linear(segment, offset)] = value;
    }
    // Words are little-endian; the second byte wraps within the segment.
    uint16_t ReadWord(uint16_t segment, uint16_t offset) const;
    void WriteWord(uint16_t segment, uint16_t offset, uint16_t value);

private:
    static constexpr uint32_t kSize = 1u << 20;
    static uint32_t Linear(uint16_t segment, uint16_t offset) {
        return ((static_cast<uint32_t>(segment) << 4) + offset) & (kSize - 1);
    }
    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
};
