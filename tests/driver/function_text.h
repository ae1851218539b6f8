// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The machine-file text of one 64-byte function, for the driver tests.
#pragma once
#include <string>

// A 64-byte function: IDs, Command, Status, class, header type and the
// interrupt and cache-line bytes.
inline std::string Function(const char* address, const char* row0, const char* row3 = nullptr) {
    std::string text = std::string(address) + " device\n00: " + row0 + "\n";
    text += "10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
    text += "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
    text += std::string("30: ") + (row3 ? row3 : "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00") + "\n";
    return text;
}

// Row 00h of a host bridge (8086h 1237h, class 06h 00h).
inline constexpr char kHostBridgeRow[] = "86 80 37 12 00 00 00 00 02 00 00 06 00 00 00 00";
