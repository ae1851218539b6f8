// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// What the PC/AT BIOS's INT 08h does at each tick of the 8254's channel 0,
// for a handler that takes the tick in its place: the count in the BIOS
// data area, its rollover at midnight, the diskette motor's timeout. The
// caller then calls INT 1Ch and sends the PIC its EOI, as the BIOS does.
#pragma once

void CountTimerTick();
