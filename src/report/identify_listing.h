// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The identify listing: class, Vendor and Device IDs, and the names that
// BUSROLL.IDS gives them and the function's subsystem (docs/identify-listing.md).
#pragma once

// The column header with the pci.ids version, after the database has been
// opened, and the line that says why there are no names when it could not be.
void PrintIdentifyHeader();
void PrintIdentifyLine();
// Closes the database after the scan.
void EndIdentifyListing();
