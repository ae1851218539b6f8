// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The start of every listing line: the device prefix of the current
// function, "[%1d]:[%2d]:[%1d] " (bus, device, function) for a
// multi-function device and "[%1d]:[%2d]     " (bus, device) otherwise.
#pragma once
#include "text/text_output.h"

// Formats the device prefix alone into lineBuffer; returns its length.
uint16_t FormatDevicePrefix();

// Formats the device prefix and then `format` with its arguments into
// lineBuffer, and prints the whole text at once.
void PrintDeviceLineWithArgs(const char* format, const FormatArg* args, uint16_t argCount);

template <typename... Args>
void PrintDeviceLine(CheckedFormat<typename NotDeduced<Args>::Type...> format, Args... args) {
    const FormatArg list[] = {FormatArg(args)...};
    PrintDeviceLineWithArgs(format.text, list, sizeof...(args));
}
