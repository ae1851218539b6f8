// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
#include "platform/boot/timer_tick.h"

#include <stdint.h>

#include "platform/boot/port_io.h"
#include "platform/seam/seam.h"

namespace {

constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kMotorStatus = 0x003F;   // bits 0-3: the drives' motors on
constexpr uint16_t kMotorCount = 0x0040;    // ticks until the motors go off
constexpr uint16_t kTimerTicks = 0x006C;    // a dword
constexpr uint16_t kMidnightFlag = 0x0070;
// 24 hours of ticks at 1193180 / 65536 Hz, as the BIOS counts them.
constexpr uint32_t kTicksPerDay = 0x001800B0;
constexpr uint16_t kDigitalOutput = 0x03F2;   // the diskette controller's DOR
constexpr uint8_t kMotorsOffDmaOn = 0x0C;     // controller on, DMA and IRQ 6, no motor
constexpr uint8_t kMotorBits = 0x0F;

uint32_t ReadBiosDword(uint16_t offset) {
    return ReadRealWord(kBiosDataSegment, offset) |
           static_cast<uint32_t>(ReadRealWord(kBiosDataSegment, static_cast<uint16_t>(offset + 2))) << 16;
}

void WriteBiosDword(uint16_t offset, uint32_t value) {
    for (uint16_t i = 0; i < 4; ++i) {
        WriteRealByte(kBiosDataSegment, static_cast<uint16_t>(offset + i), static_cast<uint8_t>(value >> (8 * i)));
    }
}

void CountTicks() {
    uint32_t ticks = ReadBiosDword(kTimerTicks) + 1;
    if (ticks >= kTicksPerDay) {
        ticks = 0;
        WriteRealByte(kBiosDataSegment, kMidnightFlag, 1);
    }
    WriteBiosDword(kTimerTicks, ticks);
}

void CountMotorTimeout() {
    const uint8_t count = ReadRealByte(kBiosDataSegment, kMotorCount);
    if (count == 0) {
        return;
    }
    WriteRealByte(kBiosDataSegment, kMotorCount, static_cast<uint8_t>(count - 1));
    if (count == 1) {
        const uint8_t status = ReadRealByte(kBiosDataSegment, kMotorStatus);
        WriteRealByte(kBiosDataSegment, kMotorStatus, static_cast<uint8_t>(status & ~kMotorBits));
        OutPortByte(kDigitalOutput, kMotorsOffDmaOn);
    }
}

}  // namespace

void CountTimerTick() {
    CountTicks();
    CountMotorTimeout();
}
