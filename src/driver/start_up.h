// Banner, refusal of the Windows NT family's DOS box, maker tag, PC-98 test.
#pragma once
#include "pci/program_state.h"

void StartUp();
bool IsPc98();
