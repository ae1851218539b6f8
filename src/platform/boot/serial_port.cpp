// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The 8250/16550 registers of COM1, written directly: the BIOS's INT 14h
// has no way to ask whether a byte waits without waiting for one.
#include "platform/boot/serial_port.h"

#include "platform/boot/bios.h"
#include "platform/boot/far_memory.h"
#include "platform/seam/seam.h"

extern "C" void ComIrqEntry();

namespace {

// Registers by their offset from the UART's base.
constexpr uint16_t kData = 0;              // RBR / THR, with DLAB: divisor low
constexpr uint16_t kInterruptEnable = 1;   // IER, with DLAB: divisor high
constexpr uint16_t kFifoControl = 2;       // FCR
constexpr uint16_t kLineControl = 3;       // LCR
constexpr uint16_t kModemControl = 4;      // MCR
constexpr uint16_t kLineStatus = 5;        // LSR

constexpr uint8_t kDivisorLatch = 0x80;    // LCR DLAB
constexpr uint8_t kEightNoneOne = 0x03;
constexpr uint16_t kDivisor9600 = 115200 / 9600;
constexpr uint8_t kDtrRtsOut2 = 0x0B;      // MCR: OUT2 gates the UART's interrupt line on a PC
constexpr uint8_t kReceivedDataInterrupt = 0x01;  // IER ERBFI
constexpr uint8_t kComIrqVector = 0x0C;    // IRQ 4 on the master PIC
constexpr uint8_t kIrq4Bit = 0x10;
constexpr uint8_t kDataReady = 0x01;       // LSR DR
constexpr uint8_t kTransmitterEmpty = 0x20;  // LSR THRE
// Bounds the wait for a UART that never empties (none there, or stuck):
// far longer than one byte takes at 9600 bits/s.
constexpr uint32_t kTransmitTries = 200000;

uint16_t base = 0;

void Out(uint16_t offset, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(static_cast<uint16_t>(base + offset)));
}

uint8_t In(uint16_t offset) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(static_cast<uint16_t>(base + offset)));
    return value;
}

}  // namespace

bool OpenSerialConsole() {
    base = ReadRealWord(0x0040, 0x0000);
    if (BiosRedirectsConsole()) {
        // Our bytes would come twice, and our reads would take keys from the BIOS.
        base = 0;
    }
    if (base == 0) {
        return false;
    }
    Out(kLineControl, kDivisorLatch);
    Out(kData, kDivisor9600 & 0xFF);
    Out(kInterruptEnable, kDivisor9600 >> 8);
    Out(kLineControl, kEightNoneOne);
    Out(kInterruptEnable, 0x00);
    Out(kFifoControl, 0x07);   // FIFOs on and cleared
    Out(kModemControl, kDtrRtsOut2);
    // A received byte raises IRQ 4, so that the prompt's HLT ends at once
    // rather than at the next timer tick, by which time a line pasted at
    // 9600 bits/s has overrun a 16-byte FIFO.
    SetInterruptVector(kComIrqVector, ComIrqEntry);
    uint8_t mask;
    asm volatile("inb $0x21, %0" : "=a"(mask));
    asm volatile("outb %0, $0x21" : : "a"(static_cast<uint8_t>(mask & ~kIrq4Bit)));
    Out(kInterruptEnable, kReceivedDataInterrupt);
    return true;
}

void SerialPut(uint8_t byte) {
    if (base == 0) {
        return;
    }
    for (uint32_t tries = 0; tries < kTransmitTries; ++tries) {
        if (In(kLineStatus) & kTransmitterEmpty) {
            Out(kData, byte);
            return;
        }
    }
}

int16_t SerialPoll() {
    if (base == 0 || (In(kLineStatus) & kDataReady) == 0) {
        return -1;
    }
    return In(kData);
}

void WaitForSerialOrInterrupt() {
    asm volatile("cli");
    if (base != 0 && (In(kLineStatus) & kDataReady) != 0) {
        asm volatile("sti");
        return;
    }
    asm volatile("sti\n\thlt");
}
