// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Fixed-width (10-character) names of PCI class codes.
#pragma once
#include <stdint.h>
#include "pci/config_header.h"

// One entry of the class-name table: a class word (base class in the high
// byte, sub-class in the low byte) and its name.
struct ClassNameEntry {
    uint16_t classWord;
    const char* name;
};

constexpr uint16_t kClassNameCount = 59;
// In ascending order of class word; two names change on a PC-98.
extern ClassNameEntry classNameTable[kClassNameCount];

const char* ClassName(uint16_t classWord);
const char* DeviceClassName(const ConfigHeader& header, const BiosInfo& info);
void UsePc98ClassNames();
// Back to the PC/AT names of program start.
void UsePcAtClassNames();
