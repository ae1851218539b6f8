// The shared text helpers of the reports: the line buffer, the formatter,
// and the decimal field of interrupt lines.
#pragma once
#include <stdint.h>
#include "platform/dos_services.h"

constexpr uint16_t kLineBufferSize = 1024;
extern char LineBuffer[kLineBufferSize];

// One argument of a printf-style format: a number or a text.
struct FormatArg {
    enum Kind : uint8_t { kNumber, kText } kind;
    int32_t number;
    const char* text;
    FormatArg() : kind(kNumber), number(0), text(nullptr) {}
    FormatArg(int32_t value) : kind(kNumber), number(value), text(nullptr) {}
    FormatArg(uint32_t value) : kind(kNumber), number(static_cast<int32_t>(value)), text(nullptr) {}
    FormatArg(const char* value) : kind(kText), number(0), text(value) {}
};

// Formats into `out` (at most capacity - 1 characters and a NUL) and
// returns the length written. Supports the conversions %d, %X and %s with
// an optional width, precision and the `l` length modifier.
uint16_t FormatWithArgs(char* out, uint16_t capacity, const char* format, const FormatArg* args,
                        uint16_t argCount);

template <typename... Args>
uint16_t FormatText(char* out, uint16_t capacity, const char* format, Args... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(static_cast<int32_t>(0))};
    return FormatWithArgs(out, capacity, format, list, sizeof...(args));
}

// Formats into LineBuffer and prints it at once; returns the length.
template <typename... Args>
uint16_t PrintFormatted(const char* format, Args... args) {
    FormatText(LineBuffer, kLineBufferSize, format, args...);
    return PrintText(LineBuffer);
}

// A signed 16-bit value right-aligned in `width` characters (wider values
// are printed whole). The result is a static text that the next call
// overwrites.
const char* FormatDecimalField(int16_t value, int16_t width);
