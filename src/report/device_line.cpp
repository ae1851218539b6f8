// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The device prefix of the listing lines, formatted into lineBuffer ahead
// of the rest of the line.
#include "report/device_line.h"

#include "platform/seam/dos_services.h"
#include "run/run_state.h"

uint16_t FormatDevicePrefix() {
    if (scanState.multiFunction) {
        return FormatText(lineBuffer, kLineBufferSize, "[%1d]:[%2d]:[%1d] ", scanState.bus,
                          scanState.device, scanState.function);
    }
    return FormatText(lineBuffer, kLineBufferSize, "[%1d]:[%2d]     ", scanState.bus,
                      scanState.device);
}

void PrintDeviceLineWithArgs(const char* format, const FormatArg* args, uint16_t argCount) {
    const uint16_t prefixLength = FormatDevicePrefix();
    FormatWithArgs(lineBuffer + prefixLength, kLineBufferSize - prefixLength, format, args,
                   argCount);
    PrintText(lineBuffer);
}
