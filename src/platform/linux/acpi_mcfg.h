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
// ACPI) or is not a regular file. A file longer than kLargestMcfgBytes is
// cut there.
std::optional<std::vector<uint8_t>> ReadMcfgTable(const char* path);

// The window of the first allocation for segment group 0 that a machine
// file can describe: a base that is a multiple of 1 MB, at most FFF00000h,
// start bus at most end bus. Anything else, or a table whose signature,
// length or checksum is wrong, gives present = false. The table is read in
// time linear in its length.
McfgAnswers WindowOfMcfg(std::span<const uint8_t> table);
