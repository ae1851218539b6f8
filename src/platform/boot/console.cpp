// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Both sides of the console share one line-end state: what the program
// writes reaches them as the same bytes.
#include "platform/boot/console.h"

#include "platform/boot/bios.h"
#include "platform/boot/serial_port.h"

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kDelete = 0x7F;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;

uint8_t lastScreenByte = 0;
uint8_t lastSerialByte = 0;
// A CR from COM1 ended a line: an LF right behind it is the same Enter.
bool swallowLineFeed = false;

void EraseLastCharacter() {
    const uint8_t erase[3] = {kBackspace, ' ', kBackspace};
    for (const uint8_t byte : erase) {
        ConsolePut(byte);
    }
}

}  // namespace

bool OpenConsole() {
    return OpenSerialConsole();
}

void ScreenPut(uint8_t byte) {
    if (byte == kLineFeed && lastScreenByte != kCarriageReturn) {
        VideoTeletype(kCarriageReturn);
    }
    VideoTeletype(byte);
    lastScreenByte = byte;
}

void SerialConsolePut(uint8_t byte) {
    if (byte == kLineFeed && lastSerialByte != kCarriageReturn) {
        SerialPut(kCarriageReturn);
    }
    SerialPut(byte);
    lastSerialByte = byte;
}

void ConsolePut(uint8_t byte) {
    ScreenPut(byte);
    SerialConsolePut(byte);
}

void ConsolePrint(const char* text) {
    for (; *text != '\0'; ++text) {
        ConsolePut(static_cast<uint8_t>(*text));
    }
}

void ConsolePrintNumber(uint32_t value) {
    char digits[11];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        ConsolePut(static_cast<uint8_t>(digits[--count]));
    }
}

uint8_t ReadKey(KeySource& source) {
    for (;;) {
        const int16_t key = PollKeyboard();
        if (key >= 0) {
            source = KeySource::keyboard;
            return static_cast<uint8_t>(key);
        }
        const int16_t received = SerialPoll();
        if (received >= 0) {
            source = KeySource::serial;
            return static_cast<uint8_t>(received);
        }
        WaitForSerialOrInterrupt();
    }
}

void ReadLine(char* line, uint16_t capacity, uint16_t& length, KeySource& source) {
    length = 0;
    for (;;) {
        const uint8_t key = ReadKey(source);
        const bool lineFeedAfterCr = swallowLineFeed && key == kLineFeed;
        swallowLineFeed = false;
        if (lineFeedAfterCr) {
            continue;
        }
        if (key == kCarriageReturn || key == kLineFeed) {
            swallowLineFeed = key == kCarriageReturn && source == KeySource::serial;
            ConsolePrint("\r\n");
            line[length] = '\0';
            return;
        }
        if (key == kBackspace || key == kDelete) {
            if (length > 0) {
                --length;
                EraseLastCharacter();
            }
        } else if (key == kEscape) {
            while (length > 0) {
                --length;
                EraseLastCharacter();
            }
        } else if (key == '\t' || (key >= 0x20 && key < 0x7F) || key >= 0x80) {
            if (length + 1 < capacity) {
                const uint8_t typed = key == '\t' ? ' ' : key;
                line[length++] = static_cast<char>(typed);
                ConsolePut(typed);
            }
        }
    }
}
