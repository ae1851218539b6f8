// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The base-address listing: BARs and expansion ROM, bridge and CardBus windows.
#pragma once

void PrintBaseAddressLine();
void PrintBaseAddresses();
void PrintExpansionRom();
void PrintBridgeWindows();
void PrintCardBusWindows();
