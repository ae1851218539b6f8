// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The live machine's own ACPI MCFG, as Linux gives it to root in
// /sys/firmware/acpi/tables/MCFG, and the ECAM window of its allocation for
// PCI segment group 0.
#pragma once
#include <stdint.h>

#include <optional>
#include <span>
#include <vector>

#include "platform/sim/machine_model.h"

// The most of the file that is read: far more than any MCFG holds (16 bytes
// an allocation), so that a file of any size costs bounded memory.
constexpr size_t kLargestMcfgBytes = 0x10000;

// The table's bytes, or nothing when the file cannot be read (not root, no
// ACPI) or is not a regular file; `error` then holds the errno of the open
// or the read (0: not a regular file). A file longer than
// kLargestMcfgBytes is cut there.
std::optional<std::vector<uint8_t>> ReadMcfgTable(const char* path, int& error);

// The window of the first allocation for segment group 0, checked as the
// program checks the table (the signature, a length from the header's to
// 4 KB that the bytes hold, the checksum of that length), when a machine
// file can describe it: a base that is a multiple of 1 MB, at most
// FFF00000h, start bus at most end bus. Anything else gives present =
// false. The table is read in time linear in its length.
McfgAnswers WindowOfMcfg(std::span<const uint8_t> table);

// The system's MCFG, read from `path` when the firmware is first asked
// for it, into `model`: the table as it is and the window of WindowOfMcfg;
// a table that cannot be read gives the machine none. With `noteFailure`,
// one line on standard error says why it could not be read, unless there
// is none (`root`: whether the reader is root).
void ServeSystemMcfg(const char* path, bool root, bool noteFailure, MachineModel& model);
