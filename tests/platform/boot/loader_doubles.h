// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Test doubles of the loader's console (what it prints is kept as text),
// of the CMOS clock (a date and time that the test sets) and of real-mode
// memory (one megabyte of host memory), for the parts of the loader tested
// on the host.
#pragma once
#include <stdint.h>

#include <string>

// Everything ConsolePrint and ConsolePrintNumber printed since the last call.
std::string TakeConsoleText();
// What ReadClock gives from now on, in the FAT's date and time format.
void SetClock(uint16_t fatDate, uint16_t fatTime);
// Bytes of real-mode memory at segment:offset.
uint8_t* RealMemory(uint16_t segment, uint16_t offset);
