// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The command tail and the options it selects.
#pragma once

void ReadCommandTail();
void ParseCommandLine();
[[noreturn]] void ShowUsage();
