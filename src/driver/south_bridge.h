// The south bridge, whose PIRQ route registers the routing report reads.
#pragma once
#include "pci/program_state.h"

// Sets SouthBridge; prints a line only when there is none.
void FindSouthBridge();
