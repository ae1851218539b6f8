// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Small scanners for the machine-file grammar: hexadecimal digits,
// numbers, blanks, device addresses; and the quoting of file text in
// messages.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

#include "pci/bus_dev_fn.h"

// The digit's value, or -1 when it is not a hexadecimal digit. A table,
// since the loader looks up every digit of a dump.
struct HexDigitTable {
    int8_t value[256];
    constexpr HexDigitTable() : value() {
        for (int c = 0; c < 256; ++c) {
            value[c] = -1;
        }
        for (int d = 0; d < 10; ++d) {
            value['0' + d] = static_cast<int8_t>(d);
        }
        for (int d = 0; d < 6; ++d) {
            value['a' + d] = static_cast<int8_t>(10 + d);
            value['A' + d] = static_cast<int8_t>(10 + d);
        }
    }
};
inline constexpr HexDigitTable kHexDigits;

inline int HexDigitValue(char c) {
    return kHexDigits.value[static_cast<unsigned char>(c)];
}

inline bool IsHexDigit(char c) {
    return HexDigitValue(c) >= 0;
}

inline bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a run of hexadecimal digits that the caller has checked.
inline unsigned HexValue(std::string_view digits) {
    unsigned value = 0;
    for (char c : digits) {
        value = (value << 4) | static_cast<unsigned>(HexDigitValue(c));
    }
    return value;
}

// Two hexadecimal digits at `text`, or -1.
inline int HexByte(const char* text) {
    const int high = HexDigitValue(text[0]);
    const int low = HexDigitValue(text[1]);
    return (high < 0 || low < 0) ? -1 : (high << 4) | low;
}

inline bool AllOf(std::string_view text, bool (*test)(char)) {
    for (char c : text) {
        if (!test(c)) {
            return false;
        }
    }
    return true;
}

// A number of a statement: decimal digits (leading zeros allowed), or
// "0x" and hexadecimal digits. Values that overflow come back as
// UINT64_MAX, which every range check rejects.
inline bool ParseNumber(std::string_view text, uint64_t& value) {
    unsigned base = 10;
    bool (*digitTest)(char) = IsDecimalDigit;
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
        text.remove_prefix(2);
        base = 16;
        digitTest = IsHexDigit;
    }
    if (text.empty() || !AllOf(text, digitTest)) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (value > (UINT64_MAX >> 8)) {
            value = UINT64_MAX;
            return true;
        }
        value = value * base + static_cast<unsigned>(HexDigitValue(c));
    }
    return true;
}

inline bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

inline std::string_view StripTrailingBlanks(std::string_view line) {
    size_t end = line.size();
    while (end > 0 && IsBlankOrTab(line[end - 1])) {
        --end;
    }
    return line.substr(0, end);
}

// A device address as lspci prints it: BB:DD.F or DDDD:BB:DD.F.
struct DeviceAddress {
    size_t length;  // 7 or 12: the characters it takes
    unsigned domain, bus, device, function;
};

constexpr size_t kShortAddressLength = 7;    // BB:DD.F
constexpr size_t kDomainAddressLength = 12;  // DDDD:BB:DD.F

// Whether `text` starts with the shape of a device address (any hexadecimal
// digit for DD and F, so that a number out of range is reported as such);
// `address` then holds its parts. The domain form is tried first.
inline bool ScanDeviceAddress(std::string_view text, DeviceAddress& address) {
    const auto shortShape = [](std::string_view t) {
        return t.size() >= kShortAddressLength && IsHexDigit(t[0]) && IsHexDigit(t[1]) &&
               t[2] == ':' && IsHexDigit(t[3]) && IsHexDigit(t[4]) && t[5] == '.' &&
               IsHexDigit(t[6]);
    };
    address.domain = 0;
    size_t start = 0;
    if (text.size() >= kDomainAddressLength && AllOf(text.substr(0, 4), IsHexDigit) &&
        text[4] == ':' && shortShape(text.substr(5))) {
        address.domain = HexValue(text.substr(0, 4));
        start = 5;
    } else if (!shortShape(text)) {
        return false;
    }
    address.length = start + kShortAddressLength;
    address.bus = HexValue(text.substr(start, 2));
    address.device = HexValue(text.substr(start + 3, 2));
    address.function = HexValue(text.substr(start + 6, 1));
    return true;
}

inline bool DeviceInRange(const DeviceAddress& address) {
    return address.device <= 0x1F;
}

inline bool FunctionInRange(const DeviceAddress& address) {
    return address.function <= 7;
}

inline BusDevFn BusDevFnOf(const DeviceAddress& address) {
    return MakeBusDevFn(static_cast<uint16_t>(address.bus), static_cast<uint16_t>(address.device),
                        static_cast<uint16_t>(address.function));
}

// How many bytes of a file's text a message shows at most.
constexpr size_t kShownBytes = 40;

// File text as a message shows it: printable ASCII as it is, a backslash
// and a quote escaped, every other byte as \t, \r, \n or \xHH (so that no
// control byte reaches the terminal), cut after `limit` bytes with "..."
// (also when `cut` says that the text given is itself only a prefix).
inline std::string ShownText(std::string_view text, bool cut = false,
                             size_t limit = kShownBytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string shown;
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '\'') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else if (c == '\t' || c == '\r' || c == '\n') {
            shown += '\\';
            shown += c == '\t' ? 't' : c == '\r' ? 'r' : 'n';
        } else {
            shown += "\\x";
            shown += kDigits[c >> 4];
            shown += kDigits[c & 15];
        }
    }
    if (cut || text.size() > limit) {
        shown += "...";
    }
    return shown;
}

// How many bytes of a file's name a message shows at most: a long path
// whole, a name of any length still in a message of bounded size.
constexpr size_t kShownNameBytes = 160;

// The same in single quotes, the "..." of a cut text after the quote.
inline std::string QuotedText(std::string_view text, bool cut = false) {
    const bool isCut = cut || text.size() > kShownBytes;
    std::string shown = ShownText(text.substr(0, kShownBytes));
    return "'" + shown + "'" + (isCut ? "..." : "");
}
