// The decimal field of interrupt lines.
#pragma once
#include <stdint.h>

// A signed 16-bit value right-aligned in `width` characters (wider values
// are printed whole). The result is a static text that the next call
// overwrites.
const char* FormatDecimalField(int16_t value, int16_t width);
