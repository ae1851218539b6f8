// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The formatter at run time: the arguments of a format and the calls that
// format into a buffer or print at once. text_output.h puts the checks of
// the formats, made when compiled, in front of it.
#pragma once
#include <stdint.h>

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
// Formats into lineBuffer and prints it at once; returns the length.
uint16_t PrintWithArgs(const char* format, const FormatArg* args, uint16_t argCount);
