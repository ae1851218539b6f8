// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The one text buffer of the program: the command tail first, then every
// piece of report text, formatted and printed at once.
#include "text/line_buffer.h"

char lineBuffer[kLineBufferSize];
char lineEnd[] = "\r\n";
