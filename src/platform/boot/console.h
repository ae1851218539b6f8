// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The console: the screen through the video BIOS and COM1 at once, keys
// from the keyboard and from COM1.
#pragma once
#include <stdint.h>

enum class KeySource { keyboard, serial };

#include "platform/boot/serial_port.h"

// The screen, and COM1 as serial_port.h finds it.
SerialConsole OpenConsole();
// One byte to the screen and COM1. A line feed that does not follow a
// carriage return gets one before it, as both a terminal and the video
// BIOS need.
void ConsolePut(uint8_t byte);
void ScreenPut(uint8_t byte);
void SerialConsolePut(uint8_t byte);
void ConsolePrint(const char* text);
void ConsolePrintNumber(uint32_t value);
// Waits for a key from either side.
uint8_t ReadKey(KeySource& source);
// One line, edited with Backspace, ended by Enter (CR or LF; from COM1
// CR LF counts once); Esc clears it, and a terminal's key sequences (its
// arrow and function keys) leave it as it was. Echoed to both sides.
// length gets its length, source where its Enter came from. False when
// more was typed than capacity - 1 characters: the line is not whole.
bool ReadLine(char* line, uint16_t capacity, uint16_t& length, KeySource& source);
