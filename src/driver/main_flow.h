// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The program's entry point and its one pass over the machine.
#pragma once
#include <stdint.h>

// Runs the whole program and returns its exit status; some endings
// terminate through DOS instead of returning.
uint16_t BusrollMain();
