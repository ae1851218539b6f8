// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The third step of making BUSROLL.IDS: its bytes from the names.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "build_tools/pci_ids_reader.h"

// BUSROLL.IDS of `list`, whose names and version are already ASCII
// (MakeNamesAscii); false with `problem` when the file cannot hold them.
bool PackIds(const PciIdsList& list, std::vector<uint8_t>& file, std::string& problem);
