// A signed 16-bit number right-aligned in a field, as the interrupt-line
// columns print it.
#include "text/decimal_field.h"

namespace {

// Room for the widest field that is asked for, a minus sign, five digits
// and the NUL; a wider field is cut to the room there is.
constexpr uint16_t kFieldSize = 16;
char fieldText[kFieldSize];

}  // namespace

const char* FormatDecimalField(int16_t value, int16_t width) {
    char* position = &fieldText[kFieldSize - 1];
    *position = '\0';
    const bool negative = value < 0;
    // Negated in 16 unsigned bits: -32768 has the magnitude 32768, which
    // would overflow as a signed 16-bit number.
    uint16_t magnitude = negative ? static_cast<uint16_t>(0u - static_cast<uint16_t>(value))
                                  : static_cast<uint16_t>(value);
    do {
        *--position = static_cast<char>('0' + magnitude % 10);
        magnitude = static_cast<uint16_t>(magnitude / 10);
        --width;
    } while (magnitude != 0);
    if (negative) {
        *--position = '-';
        --width;
    }
    while (width > 0 && position != fieldText) {
        *--position = ' ';
        --width;
    }
    return position;
}
