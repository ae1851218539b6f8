// The one text buffer of the program, and the line end that the reports share.
#pragma once
#include <stdint.h>

constexpr uint16_t kLineBufferSize = 1024;
extern char LineBuffer[kLineBufferSize];

// CR LF, for PrintText.
extern char LineEnd[];
