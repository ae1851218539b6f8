// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// A test double of the loader's port I/O (platform/boot/port_io.h): one
// 16550 UART at kDoubleUartBase, whose transmitter stays busy for a number
// of line-status reads after each byte, as a real one does for a bit time
// per bit; every other port reads FFh, as an empty ISA bus does.
#pragma once
#include <stdint.h>

#include <deque>
#include <string>

constexpr uint16_t kDoubleUartBase = 0x3F8;

struct UartDouble {
    // The transmitter after a write: busy for this many LSR reads.
    uint32_t busyReads = 0;
    bool neverEmpties = false;
    std::string transmitted;
    uint32_t writesWhileBusy = 0;
    uint32_t lineStatusReads = 0;
    std::deque<uint8_t> toReceive;
    uint8_t interruptEnable = 0;
    uint8_t lineControl = 0;
    uint8_t modemControl = 0;
    uint8_t fifoControl = 0;
    uint16_t divisor = 0;
    // State of the UART itself.
    uint32_t busyLeft = 0;
    bool transmitterEmptyPending = false;
};

// A fresh UART behind InPortByte and OutPortByte.
UartDouble& ResetUartDouble();
