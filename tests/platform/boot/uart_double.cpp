// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
#include "platform/boot/uart_double.h"

#include "platform/boot/port_io.h"
#include "platform/boot/uart.h"

namespace {

// Port reads and writes act on one global UartDouble, which tests set up and inspect through
// ResetUartDouble. Time passes only by reads of the line status: each one brings a busy
// transmitter a step nearer to empty. Becoming empty also leaves a pending mark, which InterruptId
// reports while that interrupt is enabled.
UartDouble uart;

constexpr uint8_t kDivisorLatch = 0x80;

bool TransmitterEmpty() {
    return !uart.neverEmpties && uart.busyLeft == 0;
}

uint8_t LineStatus() {
    ++uart.lineStatusReads;
    // The count drops before the status is put together: with busyReads 2, the first read after a
    // byte still shows busy and the second already shows empty.
    if (uart.busyLeft > 0 && --uart.busyLeft == 0) {
        uart.transmitterEmptyPending = true;
    }
    return static_cast<uint8_t>((TransmitterEmpty() ? kUartTransmitterEmpty | 0x40 : 0) |
                                (uart.toReceive.empty() ? 0 : kUartDataReady));
}

uint8_t InterruptId() {
    if ((uart.interruptEnable & kUartTransmitterEmptyInterrupt) && uart.transmitterEmptyPending) {
        // Reading the identification takes the mark away, so an empty transmitter is reported
        // once, until another byte is sent or the interrupt is turned on again.
        uart.transmitterEmptyPending = false;
        return 0xC2;
    }
    return 0xC1;
}

void Transmit(uint8_t value) {
    // A byte written too early is counted here but still joins transmitted.
    if (!TransmitterEmpty()) {
        ++uart.writesWhileBusy;
    }
    uart.transmitted += static_cast<char>(value);
    uart.transmitterEmptyPending = false;
    uart.busyLeft = uart.busyReads;
    // With busyReads 0 there is no countdown for LineStatus to finish, so the mark must be set
    // here.
    if (uart.busyLeft == 0 && !uart.neverEmpties) {
        uart.transmitterEmptyPending = true;
    }
}

}  // namespace

// The reference names the same global after each reset, so one taken earlier sees the fresh state.
UartDouble& ResetUartDouble() {
    uart = UartDouble{};
    return uart;
}

uint8_t InPortByte(uint16_t port) {
    // While this bit is set, the data and interrupt enable ports reach the low and high bytes of
    // the divisor instead.
    const bool latch = uart.lineControl & kDivisorLatch;
    switch (port - kDoubleUartBase) {
        case kUartData: {
            if (latch) {
                return static_cast<uint8_t>(uart.divisor);
            }
            if (uart.toReceive.empty()) {
                return 0;
            }
            const uint8_t byte = uart.toReceive.front();
            uart.toReceive.pop_front();
            return byte;
        }
        case kUartInterruptEnable:
            return latch ? static_cast<uint8_t>(uart.divisor >> 8) : uart.interruptEnable;
        case kUartInterruptId:
            return InterruptId();
        case kUartLineControl:
            return uart.lineControl;
        case kUartModemControl:
            return uart.modemControl;
        case kUartLineStatus:
            return LineStatus();
        default:
            return 0xFF;
    }
}

void OutPortByte(uint16_t port, uint8_t value) {
    const bool latch = uart.lineControl & kDivisorLatch;
    switch (port - kDoubleUartBase) {
        case kUartData:
            if (latch) {
                // Each half is replaced alone: from 0, writing 0x0C here and 0x01 to the next port
                // gives 0x010C.
                uart.divisor = static_cast<uint16_t>((uart.divisor & 0xFF00) | value);
            } else {
                Transmit(value);
            }
            break;
        case kUartInterruptEnable:
            if (latch) {
                uart.divisor = static_cast<uint16_t>((uart.divisor & 0x00FF) | value << 8);
            } else {
                // Turned on while the holding register is empty: pending at once.
                if ((value & kUartTransmitterEmptyInterrupt) && !(uart.interruptEnable & kUartTransmitterEmptyInterrupt) &&
                    TransmitterEmpty()) {
                    uart.transmitterEmptyPending = true;
                }
                // Stored after the test above, which needs the old value to see the interrupt go
                // from off to on.
                uart.interruptEnable = value;
            }
            break;
        // One port with two registers: writes set the FIFO control, while reads go to InterruptId.
        case kUartInterruptId:
            uart.fifoControl = value;
            break;
        case kUartLineControl:
            uart.lineControl = value;
            break;
        case kUartModemControl:
            uart.modemControl = value;
            break;
        default:
            break;
    }
}
