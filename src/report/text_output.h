// The shared text helpers of the reports: the line buffer, the formatter,
// and the decimal field of interrupt lines.
#pragma once
#include <stdint.h>
#include "platform/dos_services.h"
#include "report/format_conversion.h"

constexpr uint16_t kLineBufferSize = 1024;
extern char LineBuffer[kLineBufferSize];

// One argument of a format: a 32-bit number for %d and %X, a text for %s.
// The format alone tells which; FormatText and PrintFormatted check every
// format against its arguments when the program is compiled.
union FormatArg {
    int32_t number;
    const char* text;
    constexpr FormatArg() : text(nullptr) {}
    constexpr FormatArg(int32_t value) : number(value) {}
    constexpr FormatArg(uint32_t value) : number(static_cast<int32_t>(value)) {}
    constexpr FormatArg(const char* value) : text(value) {}
};

// Formats into `out` (at most capacity - 1 characters and a NUL) and
// returns the length written. Supports the conversions %d, %X and %s with
// an optional width, precision and the `l` length modifier. A conversion
// past the last argument prints 0 or nothing.
uint16_t FormatWithArgs(char* out, uint16_t capacity, const char* format, const FormatArg* args,
                        uint16_t argCount);
// Formats into LineBuffer and prints it at once; returns the length.
uint16_t PrintWithArgs(const char* format, const FormatArg* args, uint16_t argCount);

template <typename T>
inline constexpr bool kIsTextArgument = false;
template <>
inline constexpr bool kIsTextArgument<const char*> = true;
template <>
inline constexpr bool kIsTextArgument<char*> = true;

template <typename T>
struct NotDeduced {
    using Type = T;
};

// Never defined: a format that does not fit its arguments names it in the
// compiler's error.
void FormatDoesNotMatchItsArguments();

// A format string checked, when compiled, against the argument types.
template <typename... Args>
struct CheckedFormat {
    const char* text;
    consteval CheckedFormat(const char* format) : text(format) {
        const bool texts[] = {kIsTextArgument<Args>..., false};
        if (!FormatTakes(format, texts, sizeof...(Args))) {
            FormatDoesNotMatchItsArguments();
        }
    }
};

template <typename... Args>
uint16_t FormatText(char* out, uint16_t capacity,
                    CheckedFormat<typename NotDeduced<Args>::Type...> format, Args... args) {
    const FormatArg list[] = {FormatArg(args)...};
    return FormatWithArgs(out, capacity, format.text, list, sizeof...(args));
}

template <typename... Args>
uint16_t PrintFormatted(CheckedFormat<typename NotDeduced<Args>::Type...> format, Args... args) {
    if constexpr (sizeof...(args) == 0) {
        return PrintWithArgs(format.text, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return PrintWithArgs(format.text, list, sizeof...(args));
    }
}

// A signed 16-bit value right-aligned in `width` characters (wider values
// are printed whole). The result is a static text that the next call
// overwrites.
const char* FormatDecimalField(int16_t value, int16_t width);
