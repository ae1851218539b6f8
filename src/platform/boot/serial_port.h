// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// COM1 as a console: 9600 bits/s, 8 data bits, no parity, 1 stop bit.
#pragma once
#include <stdint.h>

// Programs the UART whose base the BIOS data area gives for COM1; without
// one, or when the BIOS mirrors its console there already, the other calls
// do nothing. True when the loader drives COM1 itself.
bool OpenSerialConsole();
void SerialPut(uint8_t byte);
// The received byte, or -1 when none waits.
int16_t SerialPoll();
// Waits for the next interrupt unless a byte waits: the check is made with
// interrupts off and STI; HLT follows it, so an IRQ 4 in between still
// ends the wait.
void WaitForSerialOrInterrupt();
