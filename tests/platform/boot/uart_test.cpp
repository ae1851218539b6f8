// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// COM1's UART as the loader drives it: output that waits for the
// transmitter, input in the order it came, the line's settings, and the
// witness that tells whether someone else (a BIOS that mirrors its screen)
// wrote to the transmitter.
#include <gtest/gtest.h>

#include "platform/boot/port_io.h"
#include "platform/boot/uart.h"
#include "platform/boot/uart_double.h"

namespace {

TEST(UartTest, TransmitWaitsForTheHoldingRegisterToEmpty) {
    UartDouble& uart = ResetUartDouble();
    uart.busyReads = 5;
    for (const char c : std::string("COM1\r\n")) {
        EXPECT_TRUE(UartTransmit(kDoubleUartBase, static_cast<uint8_t>(c)));
    }
    EXPECT_EQ(uart.transmitted, "COM1\r\n");
    EXPECT_EQ(uart.writesWhileBusy, 0u);
    // Each byte after the first waited out the one before it.
    EXPECT_GE(uart.lineStatusReads, 5u * 5u);
}

TEST(UartTest, ATransmitterThatNeverEmptiesIsGivenUpWithoutAWrite) {
    UartDouble& uart = ResetUartDouble();
    uart.neverEmpties = true;
    EXPECT_FALSE(UartTransmit(kDoubleUartBase, 'x'));
    EXPECT_EQ(uart.transmitted, "");
    EXPECT_EQ(uart.lineStatusReads, kUartTransmitTries);
}

TEST(UartTest, ReceivesTheBytesInTheOrderTheyCame) {
    UartDouble& uart = ResetUartDouble();
    EXPECT_EQ(UartReceive(kDoubleUartBase), -1);
    uart.toReceive = {'B', 'U', 0x00, 0xFF};
    EXPECT_EQ(UartReceive(kDoubleUartBase), 'B');
    EXPECT_EQ(UartReceive(kDoubleUartBase), 'U');
    EXPECT_EQ(UartReceive(kDoubleUartBase), 0x00);
    EXPECT_EQ(UartReceive(kDoubleUartBase), 0xFF);
    EXPECT_EQ(UartReceive(kDoubleUartBase), -1);
}

TEST(UartTest, SetsTheLineTo9600EightNoneOneThenTheReceiveInterrupt) {
    UartDouble& uart = ResetUartDouble();
    UartSet9600EightNoneOne(kDoubleUartBase);
    EXPECT_EQ(uart.divisor, 12);  // 115200 / 9600
    EXPECT_EQ(uart.lineControl, 0x03);
    EXPECT_EQ(uart.fifoControl, 0x07);
    EXPECT_EQ(uart.interruptEnable, 0x00);
    UartEnableReceiveInterrupt(kDoubleUartBase);
    EXPECT_EQ(uart.interruptEnable, kUartReceivedData);
    EXPECT_EQ(uart.modemControl, 0x03 | kUartOut2);  // DTR and RTS kept
}

TEST(UartTest, AbsentWhereTheBusReadsFF) {
    ResetUartDouble();
    EXPECT_FALSE(UartAbsent(kDoubleUartBase));
    EXPECT_TRUE(UartAbsent(0x2F8));
}

TEST(UartTest, TheWitnessSeesAWriteOfAnotherAndOnlyThat) {
    UartDouble& uart = ResetUartDouble();
    uart.busyReads = 3;
    uart.interruptEnable = kUartReceivedData;
    UartBeginWitness(kDoubleUartBase);
    EXPECT_FALSE(UartWitnessedTransmit(kDoubleUartBase));
    // The BIOS's mirror writes a byte and waits for the line as it goes.
    OutPortByte(kDoubleUartBase + kUartData, ' ');
    bool seen = false;
    for (int i = 0; i < 10 && !seen; ++i) {
        InPortByte(kDoubleUartBase + kUartLineStatus);
        seen = UartWitnessedTransmit(kDoubleUartBase);
    }
    EXPECT_TRUE(seen);
    EXPECT_FALSE(UartWitnessedTransmit(kDoubleUartBase));
    UartEndWitness(kDoubleUartBase, kUartReceivedData);
    EXPECT_EQ(uart.interruptEnable, kUartReceivedData);
}

}  // namespace
