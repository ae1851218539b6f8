// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The UART's registers through port I/O only, so that a double of the
// ports can stand for it in a test.
#include "platform/boot/uart.h"

#include "platform/boot/port_io.h"

namespace {

constexpr uint8_t kDivisorLatch = 0x80;    // LCR DLAB
constexpr uint8_t kEightNoneOne = 0x03;
constexpr uint16_t kDivisor9600 = 115200 / 9600;
constexpr uint8_t kFifosOnAndCleared = 0x07;  // FCR: trigger level 1 byte
constexpr uint8_t kDtrRts = 0x03;          // MCR
// IIR: bit 0 clear when an interrupt is pending, bits 1-3 its source.
constexpr uint8_t kInterruptIdMask = 0x0F;
constexpr uint8_t kTransmitterEmptyPending = 0x02;
constexpr uint8_t kNonePending = 0x01;
// A pending state is cleared by reading IIR; the other sources are off.
constexpr uint8_t kClearTries = 8;

uint8_t Read(uint16_t base, uint16_t offset) {
    return InPortByte(static_cast<uint16_t>(base + offset));
}

void Write(uint16_t base, uint16_t offset, uint8_t value) {
    OutPortByte(static_cast<uint16_t>(base + offset), value);
}

}  // namespace

bool UartAbsent(uint16_t base) {
    return Read(base, kUartLineStatus) == 0xFF;
}

void UartSet9600EightNoneOne(uint16_t base) {
    Write(base, kUartLineControl, kDivisorLatch);
    Write(base, kUartData, kDivisor9600 & 0xFF);
    Write(base, kUartInterruptEnable, kDivisor9600 >> 8);
    Write(base, kUartLineControl, kEightNoneOne);
    Write(base, kUartInterruptEnable, 0x00);
    Write(base, kUartInterruptId, kFifosOnAndCleared);
    Write(base, kUartModemControl, kDtrRts);
}

void UartEnableReceiveInterrupt(uint16_t base) {
    Write(base, kUartModemControl, static_cast<uint8_t>(Read(base, kUartModemControl) | kUartOut2));
    Write(base, kUartInterruptEnable, kUartReceivedData);
}

bool UartTransmit(uint16_t base, uint8_t byte) {
    for (uint32_t tries = 0; tries < kUartTransmitTries; ++tries) {
        if (Read(base, kUartLineStatus) & kUartTransmitterEmpty) {
            Write(base, kUartData, byte);
            return true;
        }
    }
    return false;
}

int16_t UartReceive(uint16_t base) {
    if ((Read(base, kUartLineStatus) & kUartDataReady) == 0) {
        return -1;
    }
    return Read(base, kUartData);
}

uint8_t UartInterruptsEnabled(uint16_t base) {
    return Read(base, kUartInterruptEnable);
}

void UartBeginWitness(uint16_t base) {
    // Turned on while the holding register is empty, the interrupt is
    // pending at once; reading IIR clears it.
    Write(base, kUartInterruptEnable, kUartTransmitterEmptyInterrupt);
    for (uint8_t i = 0; i < kClearTries; ++i) {
        if ((Read(base, kUartInterruptId) & kInterruptIdMask) == kNonePending) {
            break;
        }
    }
}

bool UartWitnessedTransmit(uint16_t base) {
    return (Read(base, kUartInterruptId) & kInterruptIdMask) == kTransmitterEmptyPending;
}

void UartEndWitness(uint16_t base, uint8_t ier) {
    Write(base, kUartInterruptEnable, ier);
}
