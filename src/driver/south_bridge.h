// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The south bridge, whose PIRQ route registers the routing report reads.
#pragma once
#include "run/run_state.h"

// Sets southBridge; prints a line only when there is none.
void FindSouthBridge();
