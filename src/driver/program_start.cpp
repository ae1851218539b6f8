// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The process start of Busroll: the main flow run, its exit status handed to DOS.
#include "platform/seam/program_start.h"

#include "driver/main_flow.h"
#include "platform/seam/dos_services.h"

void ProgramStart() {
    TerminateWithReturnCode(static_cast<uint8_t>(BusrollMain()));
}
