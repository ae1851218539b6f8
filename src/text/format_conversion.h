// The conversions of the program's formats: %d, %X and %s, each with an
// optional width, an optional precision and an optional `l` modifier. The
// formatter reads them at run time; the compiler reads them to check every
// format against its arguments.
#pragma once
#include <stdint.h>

constexpr uint16_t kNoPrecision = 0xFFFF;
constexpr uint16_t kLargestField = 0x7FFF;

struct Conversion {
    uint16_t width;
    uint16_t precision;
    char kind;  // 'd', 'X' or 's'; 0 when the text after '%' is no conversion
};

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A field width or precision; larger values stop at kLargestField.
constexpr uint16_t ReadFieldNumber(const char*& format) {
    uint16_t value = 0;
    while (IsDigit(*format)) {
        const uint16_t digit = static_cast<uint16_t>(*format - '0');
        value = value > (kLargestField - digit) / 10 ? kLargestField
                                                     : static_cast<uint16_t>(value * 10 + digit);
        ++format;
    }
    return value;
}

// Reads the conversion after a '%'; `format` is left after it.
constexpr Conversion ReadConversion(const char*& format) {
    Conversion conversion{0, kNoPrecision, 0};
    conversion.width = ReadFieldNumber(format);
    if (*format == '.') {
        ++format;
        conversion.precision = ReadFieldNumber(format);  // a bare '.' means 0
    }
    if (*format == 'l') {
        ++format;
    }
    if (*format == 'd' || *format == 'X' || *format == 's') {
        conversion.kind = *format++;
    }
    return conversion;
}

// Whether `format` takes exactly `count` arguments, argument i a text when
// texts[i] is true and a number otherwise. "%%" and a '%' that starts no
// conversion take none.
constexpr bool FormatTakes(const char* format, const bool* texts, uint16_t count) {
    uint16_t next = 0;
    while (*format != '\0') {
        if (*format++ != '%') {
            continue;
        }
        if (*format == '%') {
            ++format;
            continue;
        }
        const Conversion conversion = ReadConversion(format);
        if (conversion.kind == 0) {
            continue;
        }
        if (next == count || texts[next] != (conversion.kind == 's')) {
            return false;
        }
        ++next;
    }
    return next == count;
}
