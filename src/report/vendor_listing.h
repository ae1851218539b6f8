// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The vendor listing: vendor, device, revision and subsystem IDs.
#pragma once

void PrintVendorLine();
