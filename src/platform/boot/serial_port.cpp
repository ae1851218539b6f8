// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Every byte that COM1 receives goes into one buffer, in the order it came:
// the receive interrupt (IRQ 4) takes it from the UART at once, before the
// UART's FIFO overruns, and a poll takes what an interrupt that never came
// left. A BIOS that mirrors its screen on COM1 also reads the port at its
// timer tick, for as long as bytes keep coming, into buffers of its own
// (SeaBIOS: 16 bytes, then its keyboard buffer of 15 keys; the rest is
// lost). Whatever the loader empties before that tick, a byte that comes
// during it is the BIOS's: so with such a BIOS the loader takes INT 08h
// in the BIOS's place and never calls the BIOS's handler. Its own does
// what the BIOS's does for the rest of the PC (timer_tick.h), and COM1
// stays the loader's alone.
#include "platform/boot/serial_port.h"

#include "platform/boot/bios.h"
#include "platform/boot/far_memory.h"
#include "platform/boot/port_io.h"
#include "platform/boot/timer_tick.h"
#include "platform/boot/uart.h"
#include "platform/seam/seam.h"

extern "C" void ComIrqEntry();
extern "C" void TimerIrqEntry();

namespace {

constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kCom1Base = 0x0000;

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

// The tick in the BIOS's place: what came on COM1 since the last interrupt
// first, then the BIOS's own duties; INT 1Ch and the EOI follow
// (TimerIrqEntry).
extern "C" void OnTimerInterrupt() {
    TakeFromUart();
    CountTimerTick();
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
