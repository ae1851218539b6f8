// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// COM1 as a console: what arrives is read at its receive interrupt into a
// buffer of the loader's; what the loader prints goes out at 9600 bits/s,
// 8N1, unless the BIOS is seen to mirror its screen there itself.
#pragma once
#include <stdint.h>

enum class SerialConsole {
    none,          // no COM1 (or no UART at its base)
    own,           // the loader reads and writes COM1
    biosMirrored,  // the BIOS writes the screen to COM1; the loader reads it
};

// Finds COM1 in the BIOS data area and takes it as the console, reading
// it in either case; with a BIOS that mirrors the screen there, the line's
// settings stay the BIOS's and the loader writes nothing to it.
SerialConsole OpenSerialConsole();
// To COM1 when the loader writes it; nothing otherwise.
void SerialPut(uint8_t byte);
// The next received byte, or -1 when none waits.
int16_t SerialPoll();
// Waits for the next interrupt unless a byte waits: the check is made with
// interrupts off and STI; HLT follows it, so an interrupt in between still
// ends the wait.
void WaitForSerialOrInterrupt();
