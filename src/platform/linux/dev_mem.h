// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Physical memory through /dev/mem: the BIOS area F0000h-FFFFFh, which
// Linux lets root read (also with a strict /dev/mem) on a PC with a legacy
// BIOS or a CSM.
#pragma once
#include <stdint.h>

#include <optional>
#include <vector>

// The kBiosAreaSize bytes from kBiosAreaStart (platform/linux/pir_table.h)
// of the memory device at `path`, or nothing when they cannot all be read.
// Only a character device or a regular file (an image of memory) is read;
// anything else there (a FIFO, a directory, a socket) is no memory device.
std::optional<std::vector<uint8_t>> ReadBiosArea(const char* path);
