// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// A small printf-style formatter for exactly the conversions the reports
// use: %d, %X and %s, each with an optional width, an optional precision
// and an optional `l` modifier (all values are 32 bits wide, so `l` changes
// nothing). It behaves as the C library's snprintf does for them, except
// that the result is the length actually written.
#include "text/format.h"

#include "platform/seam/dos_services.h"
#include "text/format_conversion.h"
#include "text/line_buffer.h"

namespace {

// Writes into the caller's buffer and never past its capacity; one place
// is kept for the terminating NUL.
struct Output {
    char* text;
    uint16_t capacity;
    uint16_t length;

    void Put(char c) {
        if (length + 1 < capacity) {
            text[length++] = c;
        }
    }
    void Repeat(char c, uint16_t count) {
        for (; count > 0; --count) {
            Put(c);
        }
    }
    void Finish() {
        if (capacity > 0) {
            text[length] = '\0';
        }
    }
};

// One converted value: blanks up to the field width go before it, then
// its sign, its leading zeros and its characters.
struct Field {
    bool negative;
    uint16_t zeros;
    const char* text;
    uint16_t length;
};

constexpr uint16_t kMostDigits = 10;  // of a 32-bit number in base 10

// The digits of `magnitude` in base 10 or 16, written backwards so that
// the last one ends at `end`; returns the first.
char* WriteDigits(uint32_t magnitude, uint32_t base, char* end) {
    while (magnitude != 0) {
        const uint32_t digit = magnitude % base;
        *--end = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        magnitude /= base;
    }
    return end;
}

Field NumberField(const Conversion& conversion, int32_t value, char (&digits)[kMostDigits]) {
    const bool hexadecimal = conversion.kind == 'X';
    const bool negative = !hexadecimal && value < 0;
    // Negated in 32 unsigned bits, so the most negative value has its magnitude.
    const uint32_t magnitude =
        negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char* end = digits + kMostDigits;
    const char* first = WriteDigits(magnitude, hexadecimal ? 16 : 10, end);
    const uint16_t digitCount = static_cast<uint16_t>(end - first);
    // Without a precision at least one digit shows; precision 0 and value 0 show none.
    const uint16_t precision = conversion.precision == kNoPrecision ? 1 : conversion.precision;
    const uint16_t zeros = precision > digitCount ? precision - digitCount : 0;
    return Field{negative, zeros, first, digitCount};
}

// A text, cut to the precision.
Field TextField(const Conversion& conversion, const char* text) {
    if (text == nullptr) {
        text = "";
    }
    uint16_t length = 0;
    while (length < conversion.precision && text[length] != '\0') {
        ++length;
    }
    return Field{false, 0, text, length};
}

void PutField(Output& out, uint16_t width, const Field& field) {
    const uint16_t length = static_cast<uint16_t>(field.zeros + field.length + field.negative);
    if (width > length) {
        out.Repeat(' ', width - length);
    }
    if (field.negative) {
        out.Put('-');
    }
    out.Repeat('0', field.zeros);
    for (uint16_t i = 0; i < field.length; ++i) {
        out.Put(field.text[i]);
    }
}

}  // namespace

uint16_t FormatWithArgs(char* out, uint16_t capacity, const char* format, const FormatArg* args,
                        uint16_t argCount) {
    Output output{out, capacity, 0};
    uint16_t next = 0;
    while (*format != '\0') {
        if (*format != '%') {
            output.Put(*format++);
            continue;
        }
        const char* start = format++;
        if (*format == '%') {
            output.Put(*format++);
            continue;
        }
        const Conversion conversion = ReadConversion(format);
        if (conversion.kind == 0) {
            // Not a conversion of ours: the text stands as written.
            while (start != format) {
                output.Put(*start++);
            }
            continue;
        }
        // A missing argument reads as 0 or "".
        const FormatArg* arg = next < argCount ? &args[next] : nullptr;
        ++next;
        char digits[kMostDigits];
        const Field field = conversion.kind == 's'
                                ? TextField(conversion, arg != nullptr ? arg->text : nullptr)
                                : NumberField(conversion, arg != nullptr ? arg->number : 0, digits);
        PutField(output, conversion.width, field);
    }
    output.Finish();
    return output.length;
}

uint16_t PrintWithArgs(const char* format, const FormatArg* args, uint16_t argCount) {
    FormatWithArgs(lineBuffer, kLineBufferSize, format, args, argCount);
    return PrintText(lineBuffer);
}
