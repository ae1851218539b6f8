// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The BIOS calls, through the DOS seam's software interrupt.
#include "platform/boot/bios.h"

#include "platform/seam/seam.h"

namespace {

constexpr uint8_t kVideoInterrupt = 0x10;
constexpr uint8_t kMemorySizeInterrupt = 0x12;
constexpr uint8_t kKeyboardInterrupt = 0x16;
constexpr uint8_t kClockInterrupt = 0x1A;

constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kActivePage = 0x0062;
constexpr uint16_t kRowsMinusOne = 0x0084;
constexpr uint16_t kResetFlag = 0x0072;
constexpr uint16_t kTimerTicks = 0x006C;

// Each nibble is one decimal digit, so 0x59 gives 5 * 10 + 9 = 59. Nibbles above 9 are not
// rejected here: 0xFF gives 165.
uint8_t FromBcd(uint8_t value) {
    return static_cast<uint8_t>((value >> 4) * 10 + (value & 0x0F));
}

}  // namespace

void VideoTeletype(uint8_t character) {
    Registers regs;
    SetAh(regs, 0x0E);
    SetAl(regs, character);
    // The page is read afresh for each character, so output follows a change of the active page.
    SetBh(regs, ReadRealByte(kBiosDataSegment, kActivePage));
    SetBl(regs, 0x07);
    CallInterrupt(kVideoInterrupt, regs);
}

void FlushScreenMirror() {
    const uint8_t page = ReadRealByte(kBiosDataSegment, kActivePage);
    Registers cursor;
    SetAh(cursor, 0x03);
    SetBh(cursor, page);
    CallInterrupt(kVideoInterrupt, cursor);
    // The position must be saved before the Backspace, which moves the cursor; the last call puts
    // it back on the same page.
    const uint16_t position = Dx(cursor);
    VideoTeletype('\b');
    Registers back;
    SetAh(back, 0x02);
    SetBh(back, page);
    SetDx(back, position);
    CallInterrupt(kVideoInterrupt, back);
}

uint8_t ScreenRows() {
    const uint8_t rowsMinusOne = ReadRealByte(kBiosDataSegment, kRowsMinusOne);
    return rowsMinusOne == 0 ? 25 : static_cast<uint8_t>(rowsMinusOne + 1);
}

int16_t PollKeyboard() {
    // INT 16h AH = 01h answers in ZF, which the seam does not give back.
    uint16_t ax = 0x0100;
    uint8_t none;
    // SETZ must directly follow the INT, before another instruction changes ZF. AH = 01h only
    // peeks: the key stays in the buffer.
    asm volatile("int $0x16\n\tsetz %1" : "+a"(ax), "=q"(none) : : "cc", "memory");
    if (none) {
        return -1;
    }
    // A key is known to be waiting, so AH = 00h returns at once and takes it out of the buffer.
    Registers read;
    SetAh(read, 0x00);
    CallInterrupt(kKeyboardInterrupt, read);
    return Al(read);
}

uint16_t TimerTicks() {
    return ReadRealWord(kBiosDataSegment, kTimerTicks);
}

uint16_t ConventionalMemoryParagraphs() {
    Registers regs;
    CallInterrupt(kMemorySizeInterrupt, regs);
    // INT 12h answers in kilobytes of 64 paragraphs each: 640 gives 40960, or A000h.
    return static_cast<uint16_t>(Ax(regs) * 64);
}

void ReadClock(uint16_t& fatDate, uint16_t& fatTime) {
    fatDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01 when the clock does not answer
    fatTime = 0;
    Registers date;
    SetAh(date, 0x04);
    CallInterrupt(kClockInterrupt, date);
    if (date.carry) {
        return;
    }
    // CH holds the century and CL the year within it: 0x20 and 0x24 give 2024.
    const uint16_t year = static_cast<uint16_t>(FromBcd(Ch(date)) * 100 + FromBcd(Cl(date)));
    const uint8_t month = FromBcd(High8(date.edx));
    const uint8_t day = FromBcd(Low8(date.edx));
    // The FAT year is 7 bits counted from 1980, so 2107 is the last that fits. A date out of range
    // keeps both defaults.
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31) {
        return;
    }
    // 2024-05-17 packs as 44 << 9 | 5 << 5 | 17 = 0x58B1.
    fatDate = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    Registers time;
    SetAh(time, 0x02);
    CallInterrupt(kClockInterrupt, time);
    if (!time.carry) {
        const uint8_t hours = FromBcd(Ch(time));
        const uint8_t minutes = FromBcd(Cl(time));
        const uint8_t seconds = FromBcd(High8(time.edx));
        // FAT seconds count in twos to fit 5 bits, so 59 is stored as 29.
        fatTime = static_cast<uint16_t>((hours << 11) | (minutes << 5) | (seconds / 2));
    }
}

void Restart() {
    // 1234h at 0040:0072: a warm start, without the memory test.
    WriteRealByte(kBiosDataSegment, kResetFlag, 0x34);
    WriteRealByte(kBiosDataSegment, kResetFlag + 1, 0x12);
    asm volatile("cli");
    // Bit 1 of the status stays set while the controller has input pending. The wait is bounded,
    // so a controller that never becomes ready cannot hang the restart.
    for (int tries = 0; tries < 0x1000; ++tries) {
        uint8_t status;
        asm volatile("inb $0x64, %0" : "=a"(status));
        if ((status & 0x02) == 0) {
            break;
        }
    }
    asm volatile("outb %0, $0x64" : : "a"(static_cast<uint8_t>(0xFE)));
    // Reached when the controller's reset pulse has not taken effect: the jump enters the BIOS at
    // its reset vector.
    asm volatile("ljmpw $0xF000, $0xFFF0");
    for (;;) {
    }
}
