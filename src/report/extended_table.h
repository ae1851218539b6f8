// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The packed names and fields of the PCI Express extended capability IDs
// (capability_forms.h, docs/capability-listing.md "The extended list").
#pragma once
#include <stdint.h>
#include "report/capability_forms.h"

// The extended list lies at 100h-FFFh: its last dword is at FFCh.
constexpr uint16_t kFirstExtendedOffset = 0x100;
constexpr uint16_t kLastExtendedDword = 0xFFC;
constexpr uint16_t kLastNamedExtendedId = 0x34;

// The packed capability of an extended ID: its name, and after the name's
// NUL its fields; every ID above 34h has the name "unknown" and no fields.
const char* PackedExtendedCapability(uint16_t id);
