// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The shared text helpers of the reports: the line buffer, the formatter
// with its formats checked when compiled, and the decimal field.
#pragma once
#include <stdint.h>
#include "text/decimal_field.h"
#include "text/format.h"
#include "text/format_conversion.h"
#include "text/line_buffer.h"

// Which arguments a format takes as texts (%s); every other is a number.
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
