// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// What the command line selects: the listing flags and the action.
#pragma once
#include <stdint.h>

enum class ConfigAction : uint16_t {
    None = 0,
    SetParityResponse = 1,    // P
    ClearParityResponse = 2,  // N
    ClearStatusErrors = 3,    // C
    NoWrite = 4,              // E
    SetSerrEnable = 5,        // S
    SetWriteInvalidate = 6,   // W
};

struct Options {
    uint16_t routing;
    uint16_t bases;
    uint16_t vendor;
    uint16_t tree;      // the tree listing, when none of the three above
    uint16_t identify;  // the identify listing, when none of the four above
    ConfigAction action;
};

