// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The packed names and fields of the capability IDs (capability_forms.h).
#pragma once
#include <stdint.h>
#include "report/capability_forms.h"

constexpr uint8_t kLastNamedCapabilityId = 0x15;
constexpr uint8_t kAgpCapabilityId = 0x02;
constexpr uint8_t kAgp8xCapabilityId = 0x0E;  // the fields of AGP

// The packed capability of an ID: its name, and after the name's NUL its
// fields; every ID above 15h and 00h has the name "unknown" and no fields.
const char* PackedCapability(uint8_t id);
