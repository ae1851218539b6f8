// The south bridge, whose PIRQ route registers the routing report reads.
#pragma once
#include "pci/config_header.h"

// kNoFunction when none was found.
extern BusDevFn SouthBridge;

// Sets SouthBridge; prints a line only when there is none.
void FindSouthBridge();
