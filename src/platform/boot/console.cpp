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
// The BIOS mirrors the screen on COM1, and something went to the screen
// since the mirror was last flushed (FlushScreenMirror).
bool screenMirrored = false;
bool mirrorUnflushed = false;
uint8_t lastSerialByte = 0;
// A CR from COM1 ended a line: an LF right behind it is the same Enter.
bool swallowLineFeed = false;

// A key read ahead: the one that came right behind a lone Esc.
struct PendingKey {
    bool waiting;
    uint8_t key;
    KeySource source;
};
PendingKey pending = {false, 0, KeySource::keyboard};

// A terminal sends a key's sequence (ESC [ A, ESC O P) at once; a lone Esc
// is followed by nothing within two timer ticks (55 to 110 ms).
constexpr uint8_t kSequenceTicks = 2;
// The longest sequence read to its end; a longer one ends there.
constexpr uint8_t kLongestSequence = 16;

void EraseLastCharacter() {
    const uint8_t erase[3] = {kBackspace, ' ', kBackspace};
    for (const uint8_t byte : erase) {
        ConsolePut(byte);
    }
}

uint8_t NextKey(KeySource& source) {
    if (pending.waiting) {
        pending.waiting = false;
        source = pending.source;
        return pending.key;
    }
    return ReadKey(source);
}

// Before a wait for a key: what the screen shows is on COM1 too.
void WaitForKeyOrInterrupt() {
    if (mirrorUnflushed) {
        mirrorUnflushed = false;
        FlushScreenMirror();
    }
    WaitForSerialOrInterrupt();
}

// The next byte from COM1 within ticks of the BIOS clock, or -1.
int16_t SerialByteWithin(uint8_t ticks) {
    const uint16_t start = TimerTicks();
    for (;;) {
        const int16_t received = SerialPoll();
        if (received >= 0 || static_cast<uint16_t>(TimerTicks() - start) > ticks) {
            return received;
        }
        WaitForKeyOrInterrupt();
    }
}

// After an Esc from COM1: true when a terminal's key sequence followed,
// now read to its end (the keys it stands for, arrows and function keys,
// do nothing here). A byte that begins none is kept as the next key.
bool SkipTerminalSequence() {
    const int16_t introducer = SerialByteWithin(kSequenceTicks);
    if (introducer != '[' && introducer != 'O') {
        if (introducer >= 0) {
            pending = PendingKey{true, static_cast<uint8_t>(introducer), KeySource::serial};
        }
        return false;
    }
    // ESC O takes one byte; ESC [ parameter and intermediate bytes
    // (20h-3Fh), then its final byte (40h-7Eh).
    for (uint8_t i = 0; i < kLongestSequence; ++i) {
        const int16_t byte = SerialByteWithin(kSequenceTicks);
        if (byte < 0 || introducer == 'O' || (byte >= 0x40 && byte <= 0x7E)) {
            break;
        }
        if (byte < 0x20 || byte > 0x7E) {
            pending = PendingKey{true, static_cast<uint8_t>(byte), KeySource::serial};
            break;
        }
    }
    return true;
}

bool IsLineCharacter(uint8_t key) {
    return key == '\t' || (key >= 0x20 && key < 0x7F) || key >= 0x80;
}

}  // namespace

SerialConsole OpenConsole() {
    const SerialConsole serial = OpenSerialConsole();
    screenMirrored = serial == SerialConsole::biosMirrored;
    return serial;
}

void ScreenPut(uint8_t byte) {
    if (byte == kLineFeed && lastScreenByte != kCarriageReturn) {
        VideoTeletype(kCarriageReturn);
    }
    VideoTeletype(byte);
    lastScreenByte = byte;
    mirrorUnflushed = screenMirrored;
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
        WaitForKeyOrInterrupt();
    }
}

bool ReadLine(char* line, uint16_t capacity, uint16_t& length, KeySource& source) {
    length = 0;
    // Characters typed past the capacity: not echoed, not kept; Backspace
    // takes them back first.
    uint16_t lost = 0;
    for (;;) {
        const uint8_t key = NextKey(source);
        const bool lineFeedAfterCr = swallowLineFeed && key == kLineFeed;
        swallowLineFeed = false;
        if (lineFeedAfterCr) {
            continue;
        }
        if (key == kCarriageReturn || key == kLineFeed) {
            swallowLineFeed = key == kCarriageReturn && source == KeySource::serial;
            ConsolePrint("\r\n");
            line[length] = '\0';
            return lost == 0;
        }
        if (key == kBackspace || key == kDelete) {
            if (lost > 0) {
                --lost;
            } else if (length > 0) {
                --length;
                EraseLastCharacter();
            }
        } else if (key == kEscape) {
            if (source == KeySource::serial && SkipTerminalSequence()) {
                continue;
            }
            lost = 0;
            while (length > 0) {
                --length;
                EraseLastCharacter();
            }
        } else if (IsLineCharacter(key)) {
            if (length + 1 < capacity) {
                const uint8_t typed = key == '\t' ? ' ' : key;
                line[length++] = static_cast<char>(typed);
                ConsolePut(typed);
            } else if (lost < 0xFFFF) {
                ++lost;
            }
        }
    }
}
