// The IRQ column. A byte read that succeeds is widened with zeros, so its
// low byte tells the value, and the failure sentinel FFFFh falls with FFh.
#include "report/interrupt_line.h"

#include "text/decimal_field.h"

const char* InterruptLineText(uint16_t line) {
    const uint8_t lowByte = static_cast<uint8_t>(line);
    if (lowByte == 0xFF) {
        return "**";
    }
    if (lowByte == 0) {
        return "--";
    }
    return FormatDecimalField(static_cast<int16_t>(line), 2);
}
