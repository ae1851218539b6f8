// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Every byte that COM1 receives goes into one buffer, in the order it came:
// the receive interrupt (IRQ 4) takes it from the UART at once, before the
// UART's FIFO overruns, and a poll takes what an interrupt that never came
// left. A BIOS that mirrors its screen on COM1 also reads the port at its
// timer tick (SeaBIOS types what it reads into its keyboard buffer of 15
// keys, where a pasted line loses keys): with such a BIOS the loader's own
// timer handler empties the UART before the BIOS's runs, and takes back
// into the buffer, behind what it holds, the keys that the BIOS still
// typed during its tick.
#include "platform/boot/serial_port.h"

#include "platform/boot/bios.h"
#include "platform/boot/far_memory.h"
#include "platform/boot/port_io.h"
#include "platform/boot/uart.h"
#include "platform/seam/seam.h"

extern "C" void ComIrqEntry();
extern "C" void TimerIrqEntry();
// The BIOS's INT 08h, which TimerIrqEntry calls (loader_start.S).
extern "C" {
FarPointer biosTimerVector = {0, 0};
}

namespace {

constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kCom1Base = 0x0000;
constexpr uint16_t kKeyboardTail = 0x001C;
constexpr uint16_t kKeyboardStart = 0x0080;
constexpr uint16_t kKeyboardEnd = 0x0082;
constexpr uint8_t kExtendedKey = 0xE0;

constexpr uint8_t kTimerVector = 0x08;     // IRQ 0
constexpr uint8_t kComIrqVector = 0x0C;    // IRQ 4 on the master PIC
constexpr uint16_t kMasterPicMask = 0x21;  // OCW1
constexpr uint8_t kIrq4Bit = 0x10;
// At most this many bytes a call: the UART's FIFO holds 16, and a broken
// one that always has data must not hold the machine.
constexpr uint8_t kMostReadsAtOnce = 64;
// A BIOS that mirrors the screen writes the port within this many timer
// ticks of a character written through it.
constexpr uint8_t kMirrorTicks = 2;

uint16_t base = 0;
bool ownOutput = false;

// Written by the interrupt handlers, read by the prompt: one writer and
// one reader, each of its own index (a word, written at once), so neither
// needs the other stopped. Room for the longest line pasted at once, and
// as much again typed ahead.
constexpr uint16_t kReceivedSize = 512;
volatile uint8_t received[kReceivedSize];
volatile uint16_t receivedHead = 0;
volatile uint16_t receivedTail = 0;

uint16_t NextIndex(uint16_t index) {
    return static_cast<uint16_t>((index + 1) % kReceivedSize);
}
uint16_t keyboardTailBeforeTick = 0;

void Keep(uint8_t byte) {
    const uint16_t next = NextIndex(receivedHead);
    if (next != receivedTail) {
        received[receivedHead] = byte;
        receivedHead = next;
    }
}

void TakeFromUart() {
    for (uint8_t i = 0; i < kMostReadsAtOnce; ++i) {
        const int16_t byte = UartReceive(base);
        if (byte < 0) {
            return;
        }
        Keep(static_cast<uint8_t>(byte));
    }
}

void WriteBiosWord(uint16_t offset, uint16_t value) {
    WriteRealByte(kBiosDataSegment, offset, static_cast<uint8_t>(value));
    WriteRealByte(kBiosDataSegment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void SetIrq4Masked(bool masked) {
    const uint8_t mask = InPortByte(kMasterPicMask);
    OutPortByte(kMasterPicMask, static_cast<uint8_t>(masked ? mask | kIrq4Bit : mask & ~kIrq4Bit));
}

// The BIOS mirrors the screen on COM1 when a character written through
// INT 10h (a blank, then Backspace over it, which a lazy mirror such as
// SeaBIOS's sends at once) is followed by a write to the UART. INT 10h
// leading elsewhere than a video ROM proves nothing: a PC without a video
// card has the BIOS's own INT 10h, and another card's ROM at C000h.
bool BiosMirrorsScreen() {
    const uint8_t ier = UartInterruptsEnabled(base);
    UartBeginWitness(base);
    VideoTeletype(' ');
    VideoTeletype('\b');
    const uint16_t start = TimerTicks();
    bool written = false;
    while (!written && static_cast<uint16_t>(TimerTicks() - start) <= kMirrorTicks) {
        written = UartWitnessedTransmit(base);
    }
    UartEndWitness(base, ier);
    return written;
}

void TakeInterrupts(bool mirrored) {
    asm volatile("cli");
    SetInterruptVector(kComIrqVector, ComIrqEntry);
    if (mirrored) {
        biosTimerVector.offset = ReadRealWord(0x0000, kTimerVector * 4);
        biosTimerVector.segment = ReadRealWord(0x0000, kTimerVector * 4 + 2);
        SetInterruptVector(kTimerVector, TimerIrqEntry);
    }
    UartEnableReceiveInterrupt(base);
    SetIrq4Masked(false);
    asm volatile("sti");
}

}  // namespace

extern "C" void OnComInterrupt() {
    TakeFromUart();
}

extern "C" void BeforeBiosTimerTick() {
    TakeFromUart();
    keyboardTailBeforeTick = ReadRealWord(kBiosDataSegment, kKeyboardTail);
}

// The keys that the BIOS put in its buffer during its tick are what it
// read from COM1 (a USB keyboard that the BIOS polls there counts as COM1
// too): their ASCII codes go into the buffer, and out of the BIOS's.
extern "C" void AfterBiosTimerTick() {
    const uint16_t tail = ReadRealWord(kBiosDataSegment, kKeyboardTail);
    const uint16_t start = ReadRealWord(kBiosDataSegment, kKeyboardStart);
    const uint16_t end = ReadRealWord(kBiosDataSegment, kKeyboardEnd);
    uint16_t at = keyboardTailBeforeTick;
    if (at == tail || start >= end || at < start || at >= end || tail < start || tail >= end) {
        return;
    }
    for (uint16_t taken = 0; at != tail && taken < (end - start) / 2; ++taken) {
        const uint8_t ascii = ReadRealByte(kBiosDataSegment, at);
        if (ascii != 0 && ascii != kExtendedKey) {
            Keep(ascii);
        }
        at = static_cast<uint16_t>(at + 2 >= end ? start : at + 2);
    }
    WriteBiosWord(kKeyboardTail, keyboardTailBeforeTick);
}

SerialConsole OpenSerialConsole() {
    base = ReadRealWord(kBiosDataSegment, kCom1Base);
    if (base == 0 || UartAbsent(base)) {
        base = 0;
        return SerialConsole::none;
    }
    SetIrq4Masked(true);
    const bool mirrored = BiosMirrorsScreen();
    if (!mirrored) {
        UartSet9600EightNoneOne(base);
        ownOutput = true;
    }
    TakeInterrupts(mirrored);
    return mirrored ? SerialConsole::biosMirrored : SerialConsole::own;
}

void SerialPut(uint8_t byte) {
    if (ownOutput) {
        UartTransmit(base, byte);
    }
}

int16_t SerialPoll() {
    if (base == 0) {
        return -1;
    }
    asm volatile("cli");
    TakeFromUart();
    asm volatile("sti");
    if (receivedTail == receivedHead) {
        return -1;
    }
    const uint8_t byte = received[receivedTail];
    receivedTail = NextIndex(receivedTail);
    return byte;
}

void WaitForSerialOrInterrupt() {
    asm volatile("cli");
    if (base != 0 && (receivedTail != receivedHead || (InPortByte(base + kUartLineStatus) & kUartDataReady))) {
        asm volatile("sti");
        return;
    }
    asm volatile("sti\n\thlt");
}
