// The command tail and the options it selects.
#pragma once

void ReadCommandTail();
void ParseCommandLine();
[[noreturn]] void ShowUsage();
