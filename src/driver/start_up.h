// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Banner, refusal of the Windows NT family's DOS box, maker tag, PC-98 test.
#pragma once
#include "run/run_state.h"

void StartUp();
// Reads the PC-98 machine word afresh and records the answer in pc98Machine
// (run_state.h) before returning it.
bool IsPc98();
