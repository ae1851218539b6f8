// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The PC/AT BIOS services the loader stands on: video, keyboard, clock,
// memory size and restart. (The disk has its own file, disk.h.)
#pragma once
#include <stdint.h>

// INT 10h AH = 0Eh: one character by teletype on the active page.
void VideoTeletype(uint8_t character);
// The character that a lazy mirror of the screen on COM1 still holds
// goes out: SeaBIOS's sends its last character only at the next one, at a
// Backspace or at its timer tick (which the loader takes in its place
// where the BIOS mirrors the screen). A Backspace, then the cursor put
// back where it was (INT 10h AH = 03h, 0Eh, 02h): the screen unchanged.
void FlushScreenMirror();
// Rows of the text screen (BIOS data area 0484h holds rows - 1; 25 when
// the video BIOS keeps nothing there).
uint8_t ScreenRows();
// INT 16h: a key's ASCII code when one is waiting (AH = 01h, then 00h);
// -1 when none is. Keys without an ASCII code read as 0.
int16_t PollKeyboard();
// The low word of the BIOS's timer tick count (0040:006C), 18.2 a second.
uint16_t TimerTicks();
// INT 12h: conventional memory in paragraphs.
uint16_t ConventionalMemoryParagraphs();
// INT 1Ah AH = 02h and 04h: the date and time in the FAT's format.
void ReadClock(uint16_t& fatDate, uint16_t& fatTime);
// A warm restart through the keyboard controller, or the reset vector.
[[noreturn]] void Restart();
