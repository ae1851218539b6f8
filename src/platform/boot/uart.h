// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// An 8250/16550 UART by its registers, at the I/O base of a serial port.
#pragma once
#include <stdint.h>

// Registers by their offset from the base.
constexpr uint16_t kUartData = 0;              // RBR / THR, with DLAB: divisor low
constexpr uint16_t kUartInterruptEnable = 1;   // IER, with DLAB: divisor high
constexpr uint16_t kUartInterruptId = 2;       // IIR when read, FCR when written
constexpr uint16_t kUartLineControl = 3;       // LCR
constexpr uint16_t kUartModemControl = 4;      // MCR
constexpr uint16_t kUartLineStatus = 5;        // LSR

constexpr uint8_t kUartDataReady = 0x01;          // LSR DR
constexpr uint8_t kUartTransmitterEmpty = 0x20;   // LSR THRE
constexpr uint8_t kUartReceivedData = 0x01;       // IER ERBFI
constexpr uint8_t kUartTransmitterEmptyInterrupt = 0x02;  // IER ETBEI
constexpr uint8_t kUartOut2 = 0x08;               // MCR OUT2: gates the interrupt line on a PC

// Bounds the wait for a transmitter that never empties (none there, or
// stuck): far longer than a byte takes at 9600 bits/s.
constexpr uint32_t kUartTransmitTries = 200000;

// No UART answers at the base: the bus reads FFh.
bool UartAbsent(uint16_t base);
// 9600 bits/s, 8 data bits, no parity, 1 stop bit; the FIFOs on and
// cleared, an interrupt at each received byte.
void UartSet9600EightNoneOne(uint16_t base);
// The receive interrupt on (IER ERBFI and MCR OUT2), the line's settings
// as they are.
void UartEnableReceiveInterrupt(uint16_t base);
// The byte into the transmitter once the holding register is empty (LSR
// THRE); false, and nothing written, when it stays full.
bool UartTransmit(uint16_t base, uint8_t byte);
// The received byte, or -1 when none waits.
int16_t UartReceive(uint16_t base);

// A witness of what others write to the transmitter: only the
// transmitter-empty interrupt on (not passed to the interrupt controller's
// line by this), its pending state cleared. UartWitnessedTransmit then
// tells whether the holding register emptied since, as it does after a
// write; UartEndWitness sets the interrupt enables back to ier.
void UartBeginWitness(uint16_t base);
bool UartWitnessedTransmit(uint16_t base);
void UartEndWitness(uint16_t base, uint8_t ier);
uint8_t UartInterruptsEnabled(uint16_t base);
