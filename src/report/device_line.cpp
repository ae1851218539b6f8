// The device prefix of the listing lines, formatted into LineBuffer ahead
// of the rest of the line.
#include "report/device_line.h"

#include "pci/program_state.h"

namespace {

uint16_t FormatDevicePrefix() {
    if (scanState.multiFunction) {
        return FormatText(LineBuffer, kLineBufferSize, "[%1d]:[%2d]:[%1d] ", scanState.bus,
                          scanState.device, scanState.function);
    }
    return FormatText(LineBuffer, kLineBufferSize, "[%1d]:[%2d]     ", scanState.bus,
                      scanState.device);
}

}  // namespace

void PrintDeviceLineWithArgs(const char* format, const FormatArg* args, uint16_t argCount) {
    const uint16_t prefixLength = FormatDevicePrefix();
    FormatWithArgs(LineBuffer + prefixLength, kLineBufferSize - prefixLength, format, args,
                   argCount);
    PrintText(LineBuffer);
}
