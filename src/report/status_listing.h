// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The default listing: class, vendor, IRQ, pin, command and status bits.
#pragma once
#include "pci/config_header.h"

// The texts of one status line, made afresh for every function.
struct StatusColumns {
    const char* irq;
    const char* pin;
    const char* busMaster;
    const char* parityResponse;
    const char* ioSpace;
    const char* memorySpace;
    const char* writeInvalidate;
    const char* serrEnable;
    const char* parityDetected;
    const char* dataParity;
    const char* systemError;
    const char* cacheLine;
};

// Texts of the INT column, indexed by the Interrupt Pin value 0 to 4.
extern const char* const kPinNames[5];

// Fills the flag columns, busMaster to cacheLine, from the header.
void BuildStatusTexts(const ConfigHeader& header, StatusColumns& columns);
void PrintStatusLine();
