// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The INT 21h services that the loader gives a program.
#pragma once
#include <stdint.h>

// The caller's registers as Int21Entry saves them (loader_start.S); what
// the service leaves here goes back to the caller, carry included.
struct DosFrame {
    uint32_t eax;
    uint32_t ebx;
    uint32_t ecx;
    uint32_t edx;
    uint32_t esi;
    uint32_t edi;
    uint16_t ds;
    uint16_t es;
    uint16_t carry;
};
static_assert(__builtin_offsetof(DosFrame, ds) == 24 && __builtin_offsetof(DosFrame, carry) == 28,
              "the frame of loader_start.S");

// The version that get version (AH = 30h) and get true version
// (AX = 3306h) answer: 5.00, the first DOS with the true-version call.
constexpr uint8_t kDosMajorVersion = 5;
constexpr uint8_t kDosMinorVersion = 0;

extern "C" void ServeDosCall(DosFrame* frame);
