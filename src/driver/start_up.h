// Banner, refusal of the Windows NT family's DOS box, maker tag, PC-98 test.
#pragma once

extern bool pc98Machine;

void StartUp();
bool IsPc98();
