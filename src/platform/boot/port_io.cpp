// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
#include "platform/boot/port_io.h"

// In both functions N allows a constant port up to 255 as an immediate; d means DX.
uint8_t InPortByte(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void OutPortByte(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}
