// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The IRQ column of the status listing and of the routing report.
#pragma once
#include <stdint.h>

// The text of an Interrupt Line register as read: "**" for FFh (no
// connection) and for a failed read (FFFFh), "--" for 0, otherwise the
// number right-aligned in two columns, in the static text of
// FormatDecimalField.
const char* InterruptLineText(uint16_t line);
