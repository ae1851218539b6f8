// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Byte-wide port I/O (IN and OUT), apart so that the UART's and the
// interrupt controller's code can be tested over a double of the ports.
#pragma once
#include <stdint.h>

uint8_t InPortByte(uint16_t port);
void OutPortByte(uint16_t port, uint8_t value);
