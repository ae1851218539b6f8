// Host side of the seam: the simulated PC's machine-file loader.
// Small scanners for the machine-file grammar: hexadecimal digits,
// numbers, blanks.
#pragma once
#include <stdint.h>

#include <string_view>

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
